// The home's "whole guide offline" control: a chip over the slideshow that starts and stops the
// download, and a band below it with what it is doing (how much, how far, what is
// missing, since when the guide is complete) and a "Riprova" for the files a run left behind.
#pragma once

namespace engine {
class Node;
}

namespace guida {
class OfflineDownload;
}

namespace guida::screens {

// Adds the control and its band to the home and binds them to `download`.
void offline_control(engine::Node& home, OfflineDownload& download, float gallery_top);

}
