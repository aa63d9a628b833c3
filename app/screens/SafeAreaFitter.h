// The platform's safe-area fitter: keeps a screen's node stretched over the root, inset by the
// parts of the display that notches, rounded corners or a home bar cover. The desktop has
// none, so there the node simply fills the root; a browser tells its env(safe-area-inset-*).
// The layouts place it on every screen; no app code calls it.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/LayoutTypes.h"

namespace guida::screens {

class SafeAreaFitter : public engine::Component {
public:
    // Layout units kept clear on each side; zero on the desktop, the platform's safe area where it
    // tells one.
    engine::Padding insets;

    // Stretches the node over its parent, inset by `insets`.
    void apply();
    bool fitted() const;

protected:
    void on_create() override { apply(); }
    // Puts the node back when something moved or resized it.
    void on_update() override;
};

}
