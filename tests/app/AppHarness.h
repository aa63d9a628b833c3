// A real little world for app tests: a temporary data folder, a content server on 127.0.0.1
// with an ephemeral port serving a content folder the test writes, a frame loop with the HTTP
// client pumped, and recording platform services. Frames run with a fixed step; while requests
// are in flight a frame waits up to one step of real time for the network.
#pragma once

#include "app/guide/AppPlatform.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/RecordingPushClient.h"
#include "engine/platform/RecordingUrlOpener.h"
#include "engine/platform/RecordingWebView.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "server/ContentServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace guida::testing {

inline std::filesystem::path make_temp_folder(const std::string& tag)
{
    auto base = std::filesystem::temp_directory_path();
    std::random_device rd;
    for (;;) {
        auto p = base / ("guida-" + tag + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p))
            return p;
    }
}

inline std::filesystem::path make_folder(const std::filesystem::path& p)
{
    std::filesystem::create_directories(p);
    return p;
}

using LogCapture = ::test::LogCapture;

// A solid-colour picture as real PNG or JPG bytes.
inline std::vector<std::uint8_t> picture_bytes(int w, int h, bool jpg = false, std::uint8_t shade = 120)
{
    engine::Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = b.pixel(x, y);
            p[0] = shade;
            p[1] = std::uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
            p[2] = std::uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
            p[3] = 255;
        }
    auto r = jpg ? engine::image::encode_jpg(b, 75) : engine::image::encode_png(b);
    return r ? r.value() : std::vector<std::uint8_t> {};
}

class AppHarness {
public:
    explicit AppHarness(std::string tag = "app")
        : folder(make_temp_folder(tag))
        , content(make_folder(folder / "content"))
        , data_root(make_folder(folder / "data"))
        , data(std::make_unique<engine::DataFolder>(data_root.string()))
        , prefs(std::make_unique<engine::Preferences>(*data))
        , server(std::make_unique<ContentServer>(content))
    {
        new_http();
        SETTINGS::load_build_values();
        SETTINGS::idcomune = "2";
        start_server();
        install();
    }

    ~AppHarness()
    {
        // The client goes before the server: its idle keep-alive connection would hold stop().
        events.reset();
        loop.reset();
        http.reset();
        server->stop();
        install_platform({});
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void start_server()
    {
        port = server->start("127.0.0.1", port);
        SETTINGS::set_service("http://127.0.0.1:" + std::to_string(port));
        SETTINGS::PROBE_URL = SETTINGS::SERVICE_URL + "/probe";
    }
    // Offline: the server goes away and the client forgets its connections.
    void stop_server()
    {
        new_http();
        server->stop();
        install();
    }
    void new_http()
    {
        engine::HttpSettings settings;
        settings.connect_timeout_s = 2;
        settings.low_speed_time_s = 2;
        settings.probe_timeout_s = 2;
        http = std::make_unique<engine::HttpClient>(settings);
    }

    // Files of the content folder (documents: "2/lingue.json", data: "DATA/2/x/i.png").
    void write(const std::string& relative, const std::string& text)
    {
        auto p = content / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void write(const std::string& relative, const std::vector<std::uint8_t>& bytes)
    {
        auto p = content / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // A fresh frame loop (a new start of the app on the same device).
    engine::FrameLoop& new_loop()
    {
        events.reset();
        loop.reset();
        loop = std::make_unique<engine::FrameLoop>();
        loop->set_pump_wait(true);
        engine::ui::install(*loop);
        events = std::make_unique<engine::EventSystem>(*loop);
        loop->add_pump([this](double wait) {
            http->step(wait);
            push.deliver_pending(loop->frame_count());
        });
        install();
        return *loop;
    }

    void install()
    {
        AppPlatform p;
        p.loop = loop.get();
        p.data = data.get();
        p.prefs = prefs.get();
        p.http = http.get();
        p.url_opener = &urls;
        p.web_view = &web;
        p.push = &push;
        install_platform(p);
    }

    void frame(double dt = 1.0 / 60.0) { loop->run_frame(dt); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Runs frames until the condition holds or `max_seconds` of frame time have passed.
    // Then what the engine threads were given meanwhile (stored files) is finished too.
    bool run_until(const std::function<bool()>& done, double max_seconds = 30)
    {
        double t = 0;
        while (!done()) {
            if (t > max_seconds)
                return false;
            frame();
            t += 1.0 / 60.0;
        }
        settle();
        return true;
    }
    void settle() { engine::BackgroundWork::of(*loop).finish_all(); }
    std::string data_path(const std::string& relative) const { return data->root() + "/" + relative; }
    bool data_file_exists(const std::string& relative) const { return std::filesystem::exists(data_root / relative); }
    // Requests the server saw whose path contains `part`.
    int requests_to(const std::string& part) const
    {
        int n = 0;
        for (auto& r : server->requests())
            n += r.path.find(part) != std::string::npos || r.action == part;
        return n;
    }

    // The test's own folder: the service's content and the device's data folder side by side,
    // so a path that escapes the data folder lands in a sibling the test can inspect.
    std::filesystem::path folder;
    std::filesystem::path content;
    std::filesystem::path data_root;
    std::unique_ptr<engine::DataFolder> data;
    std::unique_ptr<engine::Preferences> prefs;
    std::unique_ptr<ContentServer> server;
    std::unique_ptr<engine::HttpClient> http;
    engine::RecordingUrlOpener urls;
    engine::RecordingWebView web;
    engine::RecordingPushClient push;
    std::unique_ptr<engine::FrameLoop> loop;
    std::unique_ptr<engine::EventSystem> events;
    int port { 0 };
};

}
