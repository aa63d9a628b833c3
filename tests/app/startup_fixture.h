// The whole app, in-process, against a content folder that the test writes: the screens are
// built on the harness's frame loop and the start-up runs as on a phone.
#pragma once

#include "AppHarness.h"

#include "app/screens/GuidaScreens.h"
#include "app/shell/MANAGER.h"
#include "engine/ui/TextLabel.h"

#include <string>

namespace guida::testing {

// The three local_folder_path values must match the folder list in write_documents, which writes
// an i.png for each under DATA/2/; a new entry needs its folder added there. Text pairs hold
// Italian first, then English, the order of lingue.json.
inline const char* StartupStructure = R"({"interfaceId":1,"logo":{"timestamp":"5"},"notizie":[
 {"tipo":"scheda","local_folder_path":"notizie/uno","icona":"i.png","icona_timestamp":"1","categoria":["Uno","One"],
  "gallery":[],"logo":"","titolo":["Titolo uno","Title one"],"descrizione":["Testo","Text"],"info":[],"map":null,"pdf":""}],
 "eventi":[{"tipo":"scheda","local_folder_path":"eventi/festa","icona":"i.png","icona_timestamp":"1","categoria":["Festa","Party"],
  "gallery":[],"logo":"","titolo":["Festa","Party"],"descrizione":["Una festa","A party"],"info":[],"map":null,"pdf":""},
  {"tipo":"scheda","local_folder_path":"eventi/sagra","icona":"i.png","icona_timestamp":"1","categoria":["Sagra","Fair"],
  "gallery":[],"logo":"","titolo":["Sagra","Fair"],"descrizione":["Una sagra","A fair"],"info":[],"map":null,"pdf":""}]})";

class StartupFixture : public ::testing::Test {
protected:
    // Only the files are written here. Starting the app is left to the test, which can change the
    // content before it calls start_app.
    void SetUp() override { write_documents(StartupStructure); }

    // Every document of municipality 2 (and the interface texts of municipality 1).
    void write_documents(const std::string& structure)
    {
        h.write("2/struttura_comune.json", structure);
        h.write("2/lingue.json", R"([{"idlingue":"1","lingua":"italiano"},{"idlingue":"2","lingua":"english"}])");
        const char* texts = R"([{"id":"BTN_NOTIZIE","it":"Notizie","en":"News"},{"id":"BTN_MANGIARE","it":"Mangiare","en":"Food"}])";
        h.write("1/home_interface.json", texts);
        h.write("2/home_interface.json", texts);
        h.write("2/home_gallery.json", R"([{"filename":"piazza.jpg","timestamp":"3"}])");
        h.write("2/links.json", R"(["https://www.comune.example/","https://turismo.example/","https://meteo.example/","{{SERVICE_URL}}/pages/eventi.html"])");
        h.write("2/config_comune.json", R"([{"idcomune":"2","nome":"Prova","onesignalappid":"app-123"}])");
        h.write("DATA/lingue/italiano.png", picture_bytes(48, 32));
        h.write("DATA/lingue/english.png", picture_bytes(48, 32, false, 30));
        h.write("DATA/2/gallery/piazza.jpg", picture_bytes(64, 40, true));
        // These are the folders named by StartupStructure. A structure with other paths gets no
        // icons from this loop.
        for (auto folder : { "notizie/uno", "eventi/festa", "eventi/sagra" })
            h.write(std::string("DATA/2/") + folder + "/i.png", picture_bytes(16, 16));
        h.write("DATA/2/home/Logo.png", picture_bytes(32, 32));
    }

    // A new start of the app on the same device.
    void start_app()
    {
        // The loop is replaced before the screens are built on it, while h itself stays, so a
        // second call within one test starts on the same harness.
        h.new_loop();
        screens::build(*h.loop);
    }
    // Dereferences the instance without a check, so call it only once the app has created its
    // MANAGER.
    MANAGER& manager() { return *MANAGER::instance; }
    // The instance is tested before init_ended because the condition may be asked before a MANAGER
    // exists.
    bool run_to_end(double max_seconds = 60)
    {
        return h.run_until([] { return MANAGER::instance && MANAGER::instance->init_ended; }, max_seconds);
    }
    std::string stored(const std::string& name) { return h.data_path("2/jsons/" + name); }
    bool has_stored(const std::string& name) { return h.data_file_exists("2/jsons/" + name); }
    // An unreadable document and an empty one both give an empty string; has_stored tells them
    // apart.
    std::string read_stored(const std::string& name)
    {
        auto t = h.data->read_text(stored(name));
        return t ? t.value() : std::string();
    }
    bool shown(engine::Node* n) { return n && n->shown(); }
    // A missing label reads as empty text, but the MANAGER itself must already exist.
    std::string progress_text() { return manager().lblProgress ? manager().lblProgress->text() : std::string(); }

    // GoogleTest constructs a new fixture for each test, so tests do not share this harness
    // object.
    AppHarness h { "startup" };
};

}
