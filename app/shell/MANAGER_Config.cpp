// The configuration stage: the push application id of the municipality.
#include "app/push/zb_OneSignalInit.h"
#include "app/shell/MANAGER.h"
#include "engine/core/Log.h"

namespace guida {

engine::Routine<> MANAGER::PreparaConfig()
{
    std::optional<FetchedDocument> fetched = co_await FetchDocument(Stage::Config);
    if (!fetched)
        co_return;

    // The first child is the municipality's record: the first element of an array, or the value
    // of an object's first member. Every way this can fail is reported on one line.
    engine::JsonNode root = fetched->json.root();
    std::string failure;
    engine::JsonNode record;
    if (root.is_array()) {
        record = root.at(0);
        if (!record.missing() && !record.is_object())
            failure = "il primo elemento non è un oggetto";
    } else if (root.is_object()) {
        if (root.size() == 0)
            failure = "l'oggetto non ha membri";
        else if (!(record = root.at(0)).is_object())
            failure = "il primo membro non è un oggetto";
    } else {
        failure = "il documento non è un oggetto né un elenco";
    }
    if (failure.empty()) {
        std::string appId = record["onesignalappid"].as_value();
        if (!appId.empty()) {
            if (zb_OneSignalInit::instance)
                zb_OneSignalInit::instance->Init(appId);
            else
                failure = "il componente delle notifiche non esiste";
        }
    }
    if (!failure.empty())
        engine::log::info("[ ERRORE ] OneSignal non può inizialissarsi\n" + failure);
}

}
