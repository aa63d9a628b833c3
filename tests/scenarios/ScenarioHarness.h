// Scenario tests drive the real player in-process, exactly as a script would: a content
// service on 127.0.0.1 (ephemeral port) serving a small fixture, a fresh data folder, the
// headless player with the fixed frame step, commands through the automation driver, and the
// events it prints read back as JSON.
#pragma once

#include "app/guide/AppPlatform.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/FrameLoop.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"
#include "player/AutomationDriver.h"
#include "player/Player.h"
#include "server/ContentServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace guida::scenario {

using json = nlohmann::ordered_json;

inline std::filesystem::path temp_folder(const std::string& tag)
{
    std::random_device rd;
    for (;;) {
        auto p = std::filesystem::temp_directory_path() / ("guida-scenario-" + tag + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p))
            return p;
    }
}

inline std::vector<std::uint8_t> png(int w, int h, std::uint8_t shade = 90)
{
    engine::Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = b.pixel(x, y);
            p[0] = shade;
            p[1] = std::uint8_t(x * 255 / w);
            p[2] = std::uint8_t(y * 255 / h);
            p[3] = 255;
        }
    return engine::image::encode_png(b).value();
}

inline std::vector<std::uint8_t> jpg(int w, int h, std::uint8_t shade = 90)
{
    engine::Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = b.pixel(x, y);
            p[0] = shade;
            p[1] = std::uint8_t(x * 255 / w);
            p[2] = std::uint8_t(255 - y * 255 / h);
            p[3] = 255;
        }
    return engine::image::encode_jpg(b, 90).value();
}

class Scenario {
public:
    Scenario()
        : m_folder(temp_folder("run"))
        , m_content(m_folder / "content")
        , m_data(m_folder / "data")
        , m_server((std::filesystem::create_directories(m_content), std::make_unique<ContentServer>(m_content)))
    {
    }
    ~Scenario()
    {
        m_player.reset();
        m_server->stop();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    // The test's own folder: content/ (what the service serves), data/ (the device's), and room
    // for anything else the test writes (screenshots, scripts).
    const std::filesystem::path& folder() const { return m_folder; }

    void write(const std::string& relative, const std::string& text)
    {
        auto p = m_content / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void write(const std::string& relative, const std::vector<std::uint8_t>& bytes)
    {
        auto p = m_content / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The other five documents, small and valid, around a structure document.
    void write_guide(const std::string& structure)
    {
        write("2/struttura_comune.json", structure);
        write("2/lingue.json", R"([{"idlingue":"1","lingua":"italiano"},{"idlingue":"2","lingua":"english"}])");
        std::string texts = "[";
        const char* captions[] = { "Notizie", "Mangiare", "Negozi", "Sport", "Servizi", "Prodotti\\ntipici", "Eventi" };
        for (int i = 0; i < 7; ++i)
            texts += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i + 1) + R"(","it":")" + captions[i] + R"(","en":"EN )"
                + captions[i] + R"("})";
        texts += "]";
        write("1/home_interface.json", texts);
        write("2/home_interface.json", texts);
        write("2/home_gallery.json", R"([{"filename":"a.png","timestamp":"1"},{"filename":"b.png","timestamp":"1"}])");
        write("2/links.json", R"(["https://a.example/","https://b.example/","https://c.example/","{{SERVICE_URL}}/pages/p.html"])");
        write("2/config_comune.json", R"([{"onesignalappid":"app-1"}])");
        write("pages/p.html", "<html><body>pagina</body></html>");
        write("DATA/lingue/italiano.png", png(48, 32));
        write("DATA/lingue/english.png", png(48, 32, 20));
        write("DATA/2/gallery/a.png", png(120, 80));
        write("DATA/2/gallery/b.png", png(120, 80, 200));
    }

    // Starts the service and the player (a new start of the app on the same device).
    void start(std::vector<std::string> extra = {})
    {
        m_player.reset();
        if (!m_server->running() && !m_stay_stopped)
            m_server->start("127.0.0.1", m_port);
        m_port = m_server->port();
        player::PlayerOptions o;
        o.headless = true;
        o.script = "-";
        o.service = m_server->base_url();
        o.probe = m_server->base_url() + "/probe";
        o.data = m_data.string();
        for (std::size_t i = 0; i < extra.size(); ++i) {
            if (extra[i] == "--dev")
                o.dev = true;
            if (extra[i] == "--text-scale" && i + 1 < extra.size())
                o.text_scale = std::stof(extra[i + 1]);
            if (extra[i] == "--screen-reader")
                o.screen_reader = true;
            if (extra[i] == "--now" && i + 1 < extra.size())
                o.now = extra[i + 1];
            if (extra[i] == "--open" && i + 1 < extra.size())
                o.open = extra[i + 1];
            if (extra[i] == "--reduced-motion")
                o.reduced_motion = true;
            if (extra[i] == "--language" && i + 1 < extra.size())
                o.system_language = extra[i + 1];
            if (extra[i] == "--real-time")
                o.real_time = true;
            // What the browser build sets from the browser: a share sheet, an Android phone.
            if (extra[i] == "browser:share-sheet")
                o.share_sheet = true;
            if (extra[i] == "browser:android")
                o.maps = guida::MapsPlatform::Android;
            if (extra[i] == "--size" && i + 1 < extra.size()) {
                auto x = extra[i + 1].find('x');
                o.width = std::stoi(extra[i + 1].substr(0, x));
                o.height = std::stoi(extra[i + 1].substr(x + 1));
            }
        }
        m_out.str("");
        m_out.clear();
        m_player = std::make_unique<player::Player>(o, m_out);
        m_driver = std::make_unique<player::AutomationDriver>(*m_player);
    }
    void stop_server() { m_server->stop(); }
    // The service stays away for the next starts too, until serve_again().
    void stop_server_for_good()
    {
        m_stay_stopped = true;
        m_server->stop();
    }
    void serve_again()
    {
        m_stay_stopped = false;
        if (!m_server->running())
            m_server->start("127.0.0.1", m_port);
    }
    // Ends the app (one player runs at a time: they share the platform's services).
    void stop_player()
    {
        m_driver.reset();
        m_player.reset();
    }
    const std::filesystem::path& content_dir() const { return m_content; }
    // The bundled demo municipality as the content, whole.
    void copy_demo()
    {
        std::filesystem::copy(std::filesystem::path(GUIDA_SOURCE_DIR) / "content" / "demo", m_content,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    // Runs script lines; returns the events they printed.
    std::vector<json> run(const std::vector<std::string>& lines)
    {
        std::size_t from = m_out.str().size();
        for (auto& l : lines)
            m_driver->execute(l);
        std::vector<json> events;
        std::istringstream in(m_out.str().substr(from));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                events.push_back(json::parse(line));
        return events;
    }
    std::vector<json> run_line(const std::string& line) { return run(std::vector<std::string> { line }); }
    // Output so far, and the events printed since such a mark (for calls made outside a script).
    std::size_t mark() const { return m_out.str().size(); }
    std::vector<json> since(std::size_t from) const
    {
        std::vector<json> events;
        std::istringstream in(m_out.str().substr(from));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                events.push_back(json::parse(line));
        return events;
    }
    json state()
    {
        for (auto& e : run_line("state"))
            if (e["event"] == "state")
                return e;
        return {};
    }
    // Runs frames, one at a time, until `done` holds of what the test can see (the state, the
    // server's records, the tree); false once `max_frames` have run without it.
    bool until(const std::function<bool()>& done, int max_frames = 1200)
    {
        for (int i = 0; !done(); ++i) {
            if (i >= max_frames)
                return false;
            m_driver->execute("frames 1");
        }
        return true;
    }
    // Runs frames until the screen on show is complete: no request in flight and no routine
    // that builds a screen (a list, a card, its gallery and pictures) still running, for two
    // frames running (a tap's routine starts its requests on the next frame).
    bool settle(int max_frames = 1200)
    {
        int quiet = 0;
        return until([&] {
            quiet = m_driver->screen_complete() ? quiet + 1 : 0;
            return quiet > 2;
        }, max_frames);
    }
    std::string ready()
    {
        for (auto& e : run_line("ready 60"))
            if (e["event"] == "ready")
                return e["state"];
        return "";
    }
    static std::vector<std::string> of(const std::vector<json>& events, const std::string& kind, const std::string& field)
    {
        std::vector<std::string> out;
        for (auto& e : events)
            if (e["event"] == kind)
                out.push_back(e[field].get<std::string>());
        return out;
    }
    static int errors(const std::vector<json>& events)
    {
        int n = 0;
        for (auto& e : events)
            n += e["event"] == "error";
        return n;
    }
    std::string base_url() const { return m_server->base_url(); }
    const std::filesystem::path& data_dir() const { return m_data; }
    player::Player& player() { return *m_player; }
    ContentServer& server() { return *m_server; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_content;
    std::filesystem::path m_data;
    std::unique_ptr<ContentServer> m_server;
    int m_port { 0 };
    bool m_stay_stopped { false };
    std::ostringstream m_out;
    std::unique_ptr<player::Player> m_player;
    std::unique_ptr<player::AutomationDriver> m_driver;
};

// Entry builders for small fixtures.
inline std::string card(const std::string& folder, const std::string& extra = "")
{
    return R"({"tipo":"scheda","local_folder_path":")" + folder + R"(","icona":"i.png","icona_timestamp":"1","categoria":["Scheda )" + folder
        + R"(","Card )" + folder + R"("],"titolo":["Titolo )" + folder + R"(","Title )" + folder + R"("],"descrizione":["Descrizione","Description"])"
        + extra + "}";
}

inline std::string list(const std::string& folder, const std::vector<std::string>& voci)
{
    std::string v;
    for (auto& e : voci)
        v += (v.empty() ? "" : ",") + e;
    return R"({"tipo":"lista","local_folder_path":")" + folder + R"(","icona":"l.png","icona_timestamp":"1","categoria":["Lista )" + folder
        + R"("],"voci":[)" + v + "]}";
}

}
