// The home screen pieces the languages tests need, built whole and attached so the creation
// steps run as in the app: the language selector with its flag template and container, the
// interface text holder, captions with AutoUpdateContent, and "[ MANAGER ]" running the real
// start-up against the test's content server.
#pragma once

#include "AppHarness.h"

#include "app/languages/AutoUpdateContent.h"
#include "app/languages/InterfaceMgr.h"
#include "app/languages/LingueMgr.h"
#include "app/languages/itemLingua.h"
#include "app/network/zb_WebRequest.h"
#include "app/shell/MANAGER.h"
#include "engine/core/FrameLoop.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TextLabel.h"

#include <memory>
#include <string>
#include <vector>

namespace guida::testing {

// Turns the development-mode log lines on for one test.
struct DevMode {
    DevMode(bool environment = true, bool debug = true)
    {
        engine::environment::set_dev_environment(environment);
        engine::log::set_debug(debug);
    }
    ~DevMode()
    {
        engine::environment::set_dev_environment(false);
        engine::log::set_debug(false);
    }
};

// A structure document with no categories: enough for the start-up to reach the languages.
inline const char* const MinimalStructure = R"({"interfaceId":"1","logo":{"timestamp":"9"}})";

inline std::string lingue_json(const std::vector<std::pair<std::string, std::string>>& languages)
{
    std::string s = "[";
    for (std::size_t i = 0; i < languages.size(); ++i)
        s += (i ? "," : "") + std::string(R"({"idlingue":")") + languages[i].first + R"(","lingua":")" + languages[i].second + R"("})";
    return s + "]";
}

struct HomeScreen {
    MANAGER* manager { nullptr };
    LingueMgr* lingue { nullptr };
    InterfaceMgr* texts { nullptr };
    engine::ImageView* selection { nullptr };
    engine::Node* container { nullptr };
    std::shared_ptr<int> container_presses { std::make_shared<int>(0) };
    std::vector<engine::TextLabel*> labels;

    itemLingua* flag_item(std::size_t i) const
    {
        auto* n = container->child(i);
        return n ? n->get_component<itemLingua>() : nullptr;
    }
    engine::PicturePtr flag_picture(std::size_t i) const
    {
        auto* n = container->child(i);
        auto* image = n ? n->get_component<engine::ImageView>() : nullptr;
        return image ? image->picture() : nullptr;
    }
    // A tap on flag i: its own Button, which the layout binds to OnBtn_ChangeLingua.
    void press_flag(engine::FrameLoop& loop, std::size_t i) const
    {
        engine::FrameLoop::Scope scope(loop);
        container->child(i)->get_component<engine::Button>()->press();
    }
};

// The flag button template: picture, Button bound to the handler, itemLingua.
inline engine::Template flag_template()
{
    return [] {
        auto node = std::make_unique<engine::Node>("Flag");
        node->add_component<engine::ImageView>();
        auto& item = node->add_component<itemLingua>();
        node->add_component<engine::Button>().add_listener([item = &item] { item->OnBtn_ChangeLingua(); });
        return node;
    };
}

struct HomeOptions {
    // One caption per entry: the AutoUpdateContent's idContent; the label starts as "layout N".
    std::vector<std::string> captions;
    engine::PicturePtr selection_picture;
    // A sample flag the layout leaves in the container; the build removes it.
    bool sample_flag_in_container { false };
    // The selector lies in a hidden part of the screen (an interface variant not in use).
    bool selector_hidden { false };
};

// Builds and attaches the screen; the start-up begins at once.
inline HomeScreen attach_home(engine::FrameLoop& loop, const HomeOptions& options = {})
{
    HomeScreen home;
    auto root = std::make_unique<engine::Node>("Home");

    auto& holder = root->add_child("InterfaceTexts");
    home.texts = &holder.add_component<InterfaceMgr>();

    auto& selector = root->add_child("BtnLingue");
    selector.set_shown(!options.selector_hidden);
    selector.add_component<zb_WebRequest>();
    home.lingue = &selector.add_component<LingueMgr>();
    auto& flag = selector.add_child("imgLingua");
    home.selection = &flag.add_component<engine::ImageView>(options.selection_picture);
    home.container = &selector.add_child("pnlContainerButtons");
    home.container->add_component<engine::Button>().add_listener([count = home.container_presses] { ++*count; });
    if (options.sample_flag_in_container)
        home.container->add_child(flag_template()());
    home.lingue->prefabButtonLingua = flag_template();
    home.lingue->pnlContainerButtons = home.container;
    home.lingue->btnLingueSelection = home.selection;

    for (std::size_t i = 0; i < options.captions.size(); ++i) {
        auto& caption = root->add_child("lbl-" + std::to_string(i));
        home.labels.push_back(&caption.add_component<engine::TextLabel>("layout " + std::to_string(i)));
        caption.add_component<AutoUpdateContent>().idContent = options.captions[i];
    }

    auto& controller = root->add_child("[ MANAGER ]");
    auto& web = controller.add_component<zb_WebRequest>();
    home.manager = &controller.add_component<MANAGER>();
    home.manager->zb_Web = &web;
    home.manager->lingueHome = home.lingue;
    home.manager->interfaceHome = home.texts;

    loop.root().add_child(std::move(root));
    return home;
}

}
