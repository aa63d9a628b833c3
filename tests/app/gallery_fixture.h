// A gallery as the screen layouts build it: the gallery node (GalleryMgr, ScrollView,
// ScrollRectHelper, zb_WebRequest) -> viewport -> content (pnlContainerImages, a horizontal stack
// that fits its slides) -> slides, plus a pins container. Built whole, then attached, so the
// creation steps find their parents and siblings in place.
#pragma once

#include "AppHarness.h"

#include "app/gallery/GalleryMgr.h"
#include "app/gallery/ScrollRectHelper.h"
#include "app/gallery/galleryItemMgr.h"
#include "app/network/zb_WebRequest.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/Toggle.h"

#include <memory>
#include <string>
#include <vector>

namespace guida::testing {

inline constexpr float GalleryWidth = 400;
inline constexpr float GalleryHeight = 300;

// The picture a slide shows before it is given one.
inline engine::PicturePtr template_picture()
{
    static engine::PicturePtr picture = engine::Picture::from_bitmap(engine::Bitmap(2, 2), "template");
    return picture;
}

inline engine::Template slide_template(float width = GalleryWidth)
{
    return [width] {
        auto slide = std::make_unique<engine::Node>("Slide");
        slide->set_size({ width, GalleryHeight });
        auto& image = slide->add_component<engine::ImageView>(template_picture());
        slide->add_component<galleryItemMgr>().m_image = &image;
        return slide;
    };
}

inline engine::Template pin_template()
{
    return [] {
        auto pin = std::make_unique<engine::Node>("Pin");
        pin->set_size({ 20, 20 });
        pin->add_component<engine::Toggle>();
        return pin;
    };
}

// A page of the content for the scroller alone: a plain node one window wide.
inline std::unique_ptr<engine::Node> plain_page()
{
    auto page = std::make_unique<engine::Node>("Page");
    page->set_size({ GalleryWidth, GalleryHeight });
    return page;
}

struct GalleryTree {
    engine::Node* node { nullptr };
    engine::Node* viewport { nullptr };
    engine::Node* content { nullptr };
    engine::Node* pins { nullptr };
    GalleryMgr* gallery { nullptr };
    engine::ScrollView* view { nullptr };
    ScrollRectHelper* scroller { nullptr };
    zb_WebRequest* web { nullptr };

    std::size_t slide_count() const { return content->child_count(); }
    engine::ImageView* slide_image(std::size_t i) const
    {
        auto* slide = content->child(i);
        return slide ? slide->get_component<engine::ImageView>() : nullptr;
    }
    engine::PicturePtr slide_picture(std::size_t i) const
    {
        auto* image = slide_image(i);
        return image ? image->picture() : nullptr;
    }
    std::vector<std::string> pin_names() const
    {
        std::vector<std::string> names;
        for (auto& child : pins->children())
            names.push_back(child->name());
        return names;
    }
    float position() const { return view->horizontal_normalized_position(); }
};

struct GalleryOptions {
    std::string name { "GalleryHome" };
    bool pins { true };
    int pages { 0 }; // plain pages put in the content before attaching (scroller tests)
};

inline GalleryTree attach_gallery(engine::Node& parent, const GalleryOptions& options = {})
{
    GalleryTree tree;
    auto root = std::make_unique<engine::Node>(options.name);
    root->place({ 0.5f, 0.5f }, { GalleryWidth, GalleryHeight });
    tree.node = root.get();

    tree.viewport = &root->add_child("Viewport");
    tree.viewport->stretch();
    tree.content = &tree.viewport->add_child("pnlContainerImages");
    tree.content->set_anchors({ 0, 0 }, { 0, 1 });
    tree.content->set_pivot({ 0, 0.5f });
    tree.content->set_size_delta({ 0, 0 });
    tree.content->set_anchored_position({ 0, 0 });
    auto& stack = tree.content->add_component<engine::StackLayout>(engine::Axis::Horizontal);
    stack.set_fit_content(true);
    for (int i = 0; i < options.pages; ++i)
        tree.content->add_child(plain_page());

    if (options.pins) {
        tree.pins = &root->add_child("goContainerPins");
        tree.pins->place({ 0.5f, 0 }, { GalleryWidth, 20 });
        tree.pins->add_component<engine::StackLayout>(engine::Axis::Horizontal);
    }

    tree.view = &root->add_component<engine::ScrollView>();
    tree.view->set_viewport(tree.viewport);
    tree.view->set_content(tree.content);
    tree.view->set_vertical(false);
    tree.scroller = &root->add_component<ScrollRectHelper>();
    tree.web = &root->add_component<zb_WebRequest>();
    tree.gallery = &root->add_component<GalleryMgr>();
    tree.gallery->prefabImageItem = slide_template();
    tree.gallery->pnlContainerImages = tree.content;
    tree.gallery->goContainerPins = tree.pins;
    tree.gallery->pinPrefab = pin_template();

    parent.add_child(std::move(root));
    return tree;
}

// Owns the routines of a test, as the controller or the card screen owns the builds.
class RoutineOwner : public engine::Component { };

// Turns the development log gates on for one scope.
struct LogGates {
    LogGates(bool environment, bool debug)
    {
        engine::environment::set_dev_environment(environment);
        engine::log::set_debug(debug);
    }
    ~LogGates()
    {
        engine::environment::set_dev_environment(false);
        engine::log::set_debug(false);
    }
};

}
