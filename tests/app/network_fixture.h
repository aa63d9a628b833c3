// Set-up shared by the web request service's tests: a frame loop with the service on
// "[ MANAGER ]" and a caller component that owns the routines, the platform installed on a fresh
// data folder, and (for the network cases) a real content server on 127.0.0.1 whose request log
// proves what was and was not asked for. The HTTP client is pumped by the loop as in the player.
#pragma once

#include "support/LogCapture.h"
#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/media/ImageCodec.h"
#include "engine/media/PictureBudget.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"
#include "server/ContentServer.h"
#include "server/FaultRule.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace network_test {

namespace fs = std::filesystem;

using LogCapture = ::test::LogCapture;

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "guida-network-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

inline std::string read_file(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string as_text(const engine::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline engine::Bitmap gradient(int width, int height)
{
    engine::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = bitmap.pixel(x, y);
            p[0] = std::uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = 90;
            p[3] = 255;
        }
    return bitmap;
}

inline std::string png_of(int width, int height) { return as_text(engine::image::encode_png(gradient(width, height)).value()); }
inline std::string jpg_of(int width, int height) { return as_text(engine::image::encode_jpg(gradient(width, height), 90).value()); }

inline bool is_png(const std::string& bytes) { return bytes.starts_with("\x89PNG\r\n\x1a\n"); }
inline bool is_jpg(const std::string& bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }

// Every file below a folder, as paths relative to it, with its bytes: a before/after snapshot
// proves that nothing was touched.
inline std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& folder)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        out.emplace_back(fs::relative(it->path(), folder).string() + (it->is_directory() ? "/" : ""),
            it->is_regular_file() ? read_file(it->path()) : "");
    std::sort(out.begin(), out.end());
    return out;
}

inline std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        out.insert(it->path().filename().string() + (it->is_directory() ? "/" : ""));
    return out;
}

// A loopback port that nothing listens on.
inline int closed_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Fault rules on one path of the content server.
inline guida::FaultRule status_fault(std::string path, int status, std::optional<std::string> body = std::nullopt, int times = 0)
{
    guida::FaultRule rule;
    rule.path = std::move(path);
    rule.status = status;
    rule.body = std::move(body);
    rule.times = times;
    return rule;
}
inline guida::FaultRule mode_fault(std::string path, guida::FaultMode mode)
{
    guida::FaultRule rule;
    rule.path = std::move(path);
    rule.mode = mode;
    return rule;
}
inline guida::FaultRule delay_fault(std::string path, int delay_ms)
{
    guida::FaultRule rule;
    rule.path = std::move(path);
    rule.delay_ms = delay_ms;
    return rule;
}

// Owns the routines of a test, as a screen controller owns its own.
class Caller : public engine::Component { };

// What a callback received: how often, and the last value.
template<class T>
struct Outcome {
    int calls { 0 };
    T value {};
};

template<class T>
using OutcomePtr = std::shared_ptr<Outcome<T>>;

template<class T>
std::function<void(T)> recorder(const OutcomePtr<T>& outcome)
{
    return [outcome](T value) {
        ++outcome->calls;
        outcome->value = std::move(value);
    };
}

// A frame loop with the service and a caller, and the platform on a fresh data folder.
class LoopTest : public ::testing::Test {
protected:
    static constexpr double frame_dt = 1.0 / 60.0;
    // Upper bound on frames for anything that waits on the network: with the pump waiting up
    // to one frame of real time, about ten seconds.
    static constexpr int max_frames = 600;

    void SetUp() override
    {
        guida::SETTINGS::load_build_values();
        guida::SETTINGS::idcomune = "2";
        engine::environment::set_dev_environment(false);
        engine::log::set_debug(false);

        m_data = std::make_unique<engine::DataFolder>((m_data_dir.path() / "data").string());
        m_prefs = std::make_unique<engine::Preferences>(*m_data);
        engine::HttpSettings settings;
        settings.connect_timeout_s = 2;
        settings.low_speed_time_s = 1;
        settings.probe_timeout_s = 2;
        m_http = std::make_unique<engine::HttpClient>(settings);

        m_loop = std::make_unique<engine::FrameLoop>();
        m_loop->set_pump_wait(true);
        m_loop->add_pump([this](double wait) { m_http->step(wait); });
        m_service_node = &m_loop->root().add_child("[ MANAGER ]");
        m_service = &m_service_node->add_component<guida::zb_WebRequest>();
        m_caller_node = &m_loop->root().add_child("Caller");
        m_caller = &m_caller_node->add_component<Caller>();

        guida::install_platform({ m_loop.get(), m_data.get(), m_prefs.get(), m_http.get(), nullptr, nullptr, nullptr });
    }

    void TearDown() override
    {
        // Routines first (their requests go with them), then the client and its idle
        // connections, so the server's threads are free when it stops.
        m_loop.reset();
        m_http.reset();
        guida::install_platform({});
        engine::environment::set_dev_environment(false);
        engine::log::set_debug(false);
        guida::SETTINGS::load_build_values();
    }

    const std::string& root() const { return m_data->root(); }
    fs::path local(const std::string& relative) const { return fs::path(root()) / relative; }

    engine::RoutineHandle start(engine::Routine<> routine) { return m_caller->start(std::move(routine)); }

    // Runs frames until the condition holds or the bound is reached; true when it holds. Then,
    // as after run_frames, what the engine threads were given (stored files) is finished too.
    bool run_until(const std::function<bool()>& condition, int frames = max_frames)
    {
        for (int i = 0; i < frames && !condition(); ++i)
            m_loop->run_frame(frame_dt);
        settle();
        return condition();
    }
    void run_frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_loop->run_frame(frame_dt);
        settle();
    }
    std::uint64_t frame() const { return m_loop->frame_count(); }
    // Lets the engine threads' work (decodes, stored files) end and runs its finishing steps.
    void settle() { engine::BackgroundWork::of(*m_loop).finish_all(); }
    // Shows the picture w x h large, as the layout pass does, and waits for its decode.
    void show(const engine::PicturePtr& picture, float width, float height)
    {
        picture->show_at(width, height, engine::PictureBudget::of(*m_loop));
        settle();
    }

    TempFolder m_data_dir;
    std::unique_ptr<engine::DataFolder> m_data;
    std::unique_ptr<engine::Preferences> m_prefs;
    std::unique_ptr<engine::HttpClient> m_http;
    std::unique_ptr<engine::FrameLoop> m_loop;
    engine::Node* m_service_node { nullptr };
    guida::zb_WebRequest* m_service { nullptr };
    engine::Node* m_caller_node { nullptr };
    Caller* m_caller { nullptr };
};

// The same, with the content service running on loopback and the settings pointing at it.
class ServerTest : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        fs::create_directories(content("DATA"));
        m_server = std::make_unique<guida::ContentServer>(content(""));
        ASSERT_GT(m_server->start(), 0);
        guida::SETTINGS::set_service(m_server->base_url());
        guida::SETTINGS::PROBE_URL = m_server->base_url() + "/probe";
    }

    void TearDown() override
    {
        LoopTest::TearDown();
        m_server.reset();
    }

    fs::path content(const std::string& relative) const { return m_content_dir.path() / "content" / relative; }
    // A file of the service's data folder, below the municipality: DATA/2/<relative>.
    void serve(const std::string& relative, const std::string& bytes) { write_file(content("DATA/2/" + relative), bytes); }
    std::string remote(const std::string& relative) const { return guida::SETTINGS::DATA_PATH + "/2/" + relative; }

    std::vector<guida::RequestRecord> requests() const { return m_server->requests(); }
    std::size_t requests_for(const std::string& path) const
    {
        auto all = requests();
        return std::size_t(std::count_if(all.begin(), all.end(), [&](auto& r) { return r.path == path; }));
    }

    // Points the service at a port with nothing behind it: the device is offline.
    void go_offline()
    {
        std::string dead = "http://127.0.0.1:" + std::to_string(closed_port());
        guida::SETTINGS::set_service(dead);
        guida::SETTINGS::PROBE_URL = dead + "/probe";
    }

    TempFolder m_content_dir;
    std::unique_ptr<guida::ContentServer> m_server;
};

}
