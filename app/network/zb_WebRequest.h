// The app's only gateway to HTTP: form posts to the server script, picture and text downloads,
// the Picture rule, the reachability probe, and the picture cache that keeps a copy of each
// picture in the data folder under timestamp + "|" + name. Every transfer is a Routine that
// reports through a callback exactly once before it ends (null for failure); a stopped Routine
// calls nothing. It lives on nodes of the tree; any instance serves equally.
#pragma once

#include "engine/core/Component.h"
#include "engine/media/Bitmap.h"
#include "engine/media/ImageCodec.h"
#include "engine/media/Picture.h"
#include "engine/net/HttpRequest.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class ImageView;
}

namespace guida {

// What a failed post would log, kept while `held`: a request started early logs only when its
// reader takes the answer, where a request started then would have.
struct PostFailureNote {
    bool held { true };
    std::string text;
};

class zb_WebRequest : public engine::Component {
public:
    // Bound by the screen layout; no operation uses it.
    engine::ImageView* uiImage { nullptr };

    using Form = std::vector<std::pair<std::string, std::string>>;
    using TextResult = std::function<void(std::optional<std::string>)>;
    using BitmapResult = std::function<void(std::optional<engine::Bitmap>)>;
    using PictureResult = std::function<void(engine::PicturePtr)>;

    // --- transfers: start them on a component (or await them) and wait for them to end ---
    using FailureNote = PostFailureNote;
    engine::Routine<> PostData(std::string _url, Form _form, TextResult result, std::shared_ptr<FailureNote> note = nullptr);
    engine::Routine<> GetText(std::string _url, TextResult result);
    engine::Routine<> GetTexture(std::string _url, BitmapResult result);
    // Pictures come through the picture pipeline (platform().pictures): a download asked for
    // early is taken, one in flight is joined. The bytes are decoded on the engine threads (or
    // were, as they arrived); the routine waits until they are back, not at all when they are.
    // The picture is decoded for `target`, the largest frame it is shown in (the whole image
    // by default); its rectangle is the image's size, and its bytes go with it until stored.
    engine::Routine<> GetSprite(std::string _url, PictureResult result, engine::DecodeTarget target = {});

    // The reachability probe (SETTINGS::PROBE_URL) without holding a frame: `result` receives
    // true when the page answered with a status below 400, false otherwise, including after
    // the client's probe time-out. Logs nothing.
    // `ahead`, when valid, is a probe started earlier (StartProbe) whose answer is taken instead.
    engine::Routine<> IsOnline(std::function<void(bool)> result, engine::HttpRequest ahead = {});
    // A probe started now for an IsOnline that will come later: the answer is then at hand.
    engine::HttpRequest StartProbe();

    // The Picture rule: the whole Bitmap, pivot at the centre, 100 pixels per unit.
    static engine::PicturePtr SpriteFromTexture2D(engine::Bitmap texture, std::string source = {});

    // --- cached downloads ---
    // Pictures are decoded for `target`, from the stored file or the download, and stored from
    // the bytes that came (never from the reduced pixels): a stored picture keeps full size.
    // Both refuse, before any file access or request, a local path that would leave the data
    // folder (an absolute piece, a ".." segment, NUL): that answers as a failed download. A
    // stored copy that no longer decodes is removed and fetched again.
    //
    // Icons: the stored file local_data_path + filename_locale when it exists (and decodes),
    // else downloaded, stored as PNG, older versions of the same name deleted. Always answers;
    // a failure answers null and ends one frame later.
    engine::Routine<> ScaricaCaricaSprite(std::string filepath_remote, std::string local_data_path,
        std::string filename_locale, PictureResult result, engine::DecodeTarget target = {});
    // Self-updating pictures and maps, below the municipality's folder. Answers only with a
    // Picture. The download runs as a routine of this service, so it follows this node's
    // lifetime. remove_all_files deletes the folder's cached pictures (names with "|") before
    // the download, never in the stored documents' folder "<data>/<idcomune>/jsons".
    engine::Routine<> ScaricaCaricaContenuto(std::string _contentUrl, std::string timestamp, std::string filename,
        PictureResult result, bool remove_all_files, engine::DecodeTarget target = {});
};

}
