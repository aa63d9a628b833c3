// The automation driver: runs script commands one a line ("#" starts a comment) against a
// running player and prints events. A line that cannot be carried out is an "error" event; the
// run goes on.
#pragma once

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Node;
struct Vec2;
}

namespace guida::player {

class Player;

class AutomationDriver {
public:
    explicit AutomationDriver(Player& player) : m_player(player) { }

    // Runs every line; stops early at "quit".
    void run(std::istream& script);
    // Returns false after "quit".
    bool execute(const std::string& line);

    // The K-th active node in tree order whose name is NAME or whose path ends with the whole
    // segments NAME ("Info-telefono", "pnlScheda/BtnCloseScheda", "Voce#2").
    engine::Node* find(const std::string& name_with_index) const;
    // The NAME#K by which find() reaches an active node.
    std::string name_for_tap(const engine::Node& node) const;
    // The app's state with what only the player knows (the keyboard focus): the `state` event.
    nlohmann::ordered_json current_state() const;

    // The screen on show is complete: no request in flight and no routine that builds a
    // screen (a list, a card, its gallery and pictures) running.
    bool screen_complete() const;

    // The commands that run frames until something holds (frames, seconds, ready, until, settle), cut
    // in two so that a caller that cannot block (the browser) runs the frames itself:
    // begin_wait reads the line (nullopt, with an error event, when it is bad), and wait_over,
    // asked before each frame, says whether the wait has ended, printing its event then.
    struct Wait {
        enum Kind { Frames, Seconds, Ready, Until, Settle } kind { Frames };
        int count { 0 };
        int frames { 0 };
        double start { 0 };
        double end { 0 };
        std::string path;
        nlohmann::ordered_json expected;
    };
    std::optional<Wait> begin_wait(const std::string& line);
    bool wait_over(Wait& wait);

private:
    void tap(const std::string& name);
    void type(std::string_view text);
    void click(float x, float y);
    void touch(const std::string& phase, int id, float x, float y);
    void drag(const std::string& name, float dx, float dy);
    void pinch(const std::string& name, float d0, float d1);
    void wheel(const std::string& name, float delta);
    // Window pixels (origin top left) of a node's centre, and back to screen coordinates.
    bool centre_of(const std::string& name, float& x, float& y);
    engine::Vec2 to_screen(float x, float y) const;

    Player& m_player;
};

}
