// The holder of the interface texts: one localized text per caption of the screens, filled once
// by the start-up sequence (MANAGER::PreparaHomeInterfaceText) and read by AutoUpdateContent.
#pragma once

#include "app/content/classTextUI.h"
#include "engine/core/Component.h"

#include <vector>

namespace guida {

class InterfaceMgr : public engine::Component {
public:
    std::vector<classTextUI> list_of_interface_texts;

protected:
    void on_create() override;
};

}
