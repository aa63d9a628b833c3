// The desktop's clipboard through SDL; it needs SDL's video to be up (the window is open).
#pragma once

#include "engine/platform/Clipboard.h"

namespace guida::player {

class SdlClipboard final : public engine::Clipboard {
public:
    void copy(const std::string& text, Done done) override;
};

}
