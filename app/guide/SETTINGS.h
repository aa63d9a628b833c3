// The values fixed at build time (CMake options), which the player may override for a run,
// and the validity test of server answers.
#pragma once

#include <optional>
#include <string>

namespace guida {

class SETTINGS {
public:
    static inline bool debug = false;
    static inline bool isNetwork = false;
    static inline std::string idcomune = "2";
    static inline int interfaceId = 1;
    static inline int interfacesAvailables = 1;
    // Scheme, host and port of the content service; the two endpoints derive from it.
    static inline std::string SERVICE_URL = "https://guida.comune.example";
    static inline std::string MANAGER_URL = SERVICE_URL + "/APP/manager.php";
    static inline std::string DATA_PATH = SERVICE_URL + "/APP/DATA";
    static inline std::string PROBE_URL = "https://www.google.com";
    // Start-up on a bad network: a stage that has a stored copy waits for the server at most
    // until this many seconds of the frame loop's clock since launch have passed (one budget
    // shared by all six stages); a document request ends after document_timeout_s in all.
    static inline double startupBudgetSeconds = 3;
    static inline double documentTimeoutSeconds = 60;
    // Megabytes of decoded pixels that pictures with a stored file may hold; beyond it those
    // least recently shown give theirs up and decode again when shown.
    static inline int pictureMemoryMegabytes = 64;
    // The municipality's patron day, "MM-DD" (empty for none): a public holiday for "PH" in
    // opening hours, beside the national ones.
    static inline std::string patronDay = "";
    // Milliseconds a frame may spend finishing what the engine threads decoded and stored (in a
    // window; headless runs finish all of it, at a fixed frame); the rest waits for the next frame.
    static inline double pictureFrameBudgetMilliseconds = 8;

    // Resets every value to its build value.
    static void load_build_values();
    // Points both endpoints at another service ("http://127.0.0.1:8080").
    static void set_service(const std::string& service_url);
    // The service's own domain: the host of MANAGER_URL.
    static std::string service_domain();

    // True when the text looks like a JSON document: after trimming white space it begins with
    // "{" and ends with "}", or begins with "[" and ends with "]". Absent, empty or blank: false.
    static bool IsValidJson(const std::optional<std::string>& strInput);
};

}
