#include "app/screens/ListScreen.h"

#include "app/access/AccessibleName.h"
#include "app/access/AccessibleRole.h"
#include "app/screens/SafeAreaFitter.h"
#include "app/screens/ScreenKit.h"
#include "app/search/SearchMgr.h"
#include "app/shell/MANAGER.h"
#include "app/guide/LocalClock.h"
#include "app/list/GroupHeading.h"
#include "app/list/itemVoce.h"
#include "app/views/PictureFrames.h"
#include "engine/core/FrameLoop.h"
#include "engine/ui/Button.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/WidthToText.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextSettings.h"

namespace guida::screens {

using engine::Node;
using engine::TextAlign;

namespace {

constexpr float BarHeight = 320;

// Keeps every entry's caption in the chosen language, and its accessible name after the
// caption, within the frame of a change: one step for the whole list instead of two per entry,
// which looks at the entries only when the language or the tree changed.
class EntryCaptions : public engine::Component {
public:
    const GuideContent* guide { nullptr };

protected:
    void on_update() override
    {
        const GuideContent* m = guide;
        // The minute too: a row's open mark follows the clock.
        // The minute and the layout's language too: a row's open mark follows the clock, its
        // date the language's format.
        const long minute = LocalClock::now().minutes();
        const std::string& tag = engine::TextSettings::of(node()).language();
        if (!m || (m->idLingua == m_lingua && loop()->tree_revision() == m_revision && minute == m_minute && tag == m_tag))
            return;
        m_lingua = m->idLingua;
        m_minute = minute;
        m_tag = tag;
        for (auto& row : node().children()) {
            if (auto* item = row->get_component<itemVoce>()) {
                item->ShowCaption(m_lingua);
                item->ShowSubLine();
            }
            if (auto* name = row->get_component<AccessibleName>())
                name->refresh();
        }
        m_revision = loop()->tree_revision();
    }

private:
    std::string m_lingua;
    std::uint64_t m_revision { 0 };
    long m_minute { -1 };
    std::string m_tag;
};
constexpr float SearchRowHeight = 84;
// Between a row's date line and its caption.
constexpr float RowLineSpacing = 6;

// A light pill on the title bar with a pictogram and a caption; it widens with its caption up
// to `max_width`.
engine::TextLabel& bar_button(Node& b, Glyph g, int text, const char* layout_text, float max_width)
{
    paint(b, rgb(255, 255, 255, 0.16f), 50);
    glyph(b, "imgIcona", g, { 0, 0.5f }, 48, palette::white, { 26, 0 });
    Node& t = child(b, "txtCaption");
    t.stretch(86, 0, 24, 0);
    auto& cap = caption(t, text, layout_text, { type::body, palette::white, TextAlign::Left, true, engine::Wrap::None, TextFit::OneLine, 24 });
    auto& widen = b.add_component<engine::WidthToText>();
    widen.set_label(&cap, 86 + 24);
    widen.set_width_range(b.size_delta().x, max_width);
    return cap;
}

// While search results are up, the bar grows a row with the query's own field under the title,
// where typing goes on.
void search_row(Node& bar, Node& scroller, MANAGER& manager)
{
    SearchMgr* search = manager.mgrCerca;
    if (!search)
        return;
    Node& row = child(bar, "txtCercaVoci");
    band_top(row, BarHeight + 6, SearchRowHeight, 44, 44);
    auto& field = text_field(row, app_texts::SearchField, { type::small, palette::ink }, SearchRowHeight);
    row.set_shown(false);
    Node* bar_node = &bar;
    Node* scroller_node = &scroller;
    Node* row_node = &row;
    search->txtCercaVoci = &field;
    search->onLayout = [bar_node, scroller_node, row_node](bool searching) {
        const float height = searching ? BarHeight + SearchRowHeight + 30 : BarHeight;
        band_top(*bar_node, 0, height);
        scroller_node->stretch(0, 0, 0, height);
        row_node->set_shown(searching);
    };
    field.add_listener([search](const std::string& text) { search->OnQueryChanged(text); });
}

}

engine::Template entry_template(const GuideContent& guide, Navigator& navigator)
{
    return [&guide, &navigator] {
        auto entry = panel("Voce");
        entry->set_size_delta({ 1000, 200 });
        paint(*entry, palette::card, 32);
        auto& item = entry->add_component<itemVoce>();

        Node& icon = child(*entry, "imgIcona");
        pin(icon, { 0, 0.5f }, { picture_frames::list_icon, picture_frames::list_icon }, { 24, 0 });
        auto& icon_view = picture(icon, icon_placeholder());
        icon_view.set_corner_radius(24);

        // Under the caption, for a card: where it is (or how to reach it), then its date and open
        // mark. The column stacks the shown ones, centred in the row, and the row grows to hold
        // them at full size; until the stack first runs (a row far from the view) the caption
        // fills the column.
        Node& column = child(*entry, "pnlTestiVoce");
        column.stretch(204, 16, 118, 16);
        auto& stack = column.add_component<engine::StackLayout>(engine::Axis::Vertical);
        stack.set_spacing(RowLineSpacing);
        stack.set_fit_labels(true);
        stack.set_child_alignment(engine::ChildAlignment::MiddleLeft);

        Node& text = child(column, "txtCategoria");
        fill_parent(text);
        auto& caption_label = label(text, "", { type::body + 2, palette::ink, TextAlign::Left, true, engine::Wrap::Words, TextFit::Grow, 28 });
        Node& detail = child(column, "txtDettaglio");
        fill_parent(detail);
        auto& detail_label = label(detail, "", { type::small, palette::muted, TextAlign::Left, false, engine::Wrap::None, TextFit::OneLine, 28 });
        detail_label.set_rich_text(false);
        detail_label.set_hyphenation(false);
        detail.set_shown(false);
        Node& sub = child(column, "txtDataVoce");
        fill_parent(sub);
        auto& sub_label = label(sub, "", { type::small, palette::muted, TextAlign::Left, true, engine::Wrap::Words, TextFit::Grow, 20 });
        sub.set_shown(false);
        // A search result: the words around the match, smaller than the name, in two lines at
        // most.
        Node& excerpt = child(column, "txtEstratto");
        fill_parent(excerpt);
        auto& excerpt_label = label(excerpt, "", { type::small, palette::ink, TextAlign::TopLeft, false, engine::Wrap::Words, TextFit::TwoLines, type::small });
        excerpt.set_shown(false);

        auto& grow = entry->add_component<engine::FitToText>();
        grow.set_labels({ &caption_label, &detail_label, &sub_label, &excerpt_label }, { 204 + 118, 16 + 16 }, RowLineSpacing);
        grow.set_min_height(200);
        item.txtData = &sub_label;
        item.txtEstratto = &excerpt_label;

        // Search results found only in another language: that language's flag, or its tag.
        Node& flag = child(*entry, "imgLingua");
        pin(flag, { 1, 1 }, { 84, 56 }, { -22, -16 });
        auto& flag_view = flag.add_component<engine::ImageView>();
        flag_view.set_preserve_aspect(true);
        flag_view.set_raycast_target(false);
        Node& tag = child(flag, "txtLingua");
        fill_parent(tag);
        auto& tag_label = label(tag, "", { type::small - 8, palette::terracotta, TextAlign::Center, true, engine::Wrap::None });
        flag.set_shown(false);

        // A row that opens a card: a chevron.
        Node& chevron = child(*entry, "imgChevron");
        pin(chevron, { 1, 0.5f }, { 72, 72 }, { -28, 0 });
        glyph(chevron, "imgFreccia", Glyph::Avanti, { 0.5f, 0.5f }, 44, palette::muted);
        chevron.set_shown(false);

        // The marker of an entry that opens a list of its own.
        Node& marker = child(*entry, "imgCategoria");
        pin(marker, { 1, 0.5f }, { 72, 72 }, { -28, 0 });
        paint(marker, palette::terracotta_light, 20).set_raycast_target(false);
        glyph(marker, "imgFreccia", Glyph::Avanti, { 0.5f, 0.5f }, 44, palette::terracotta);
        marker.set_shown(false);

        item.imgIcona = &icon_view;
        item.txtCategoria = &caption_label;
        item.imgCategoria = &marker;
        item.txtDettaglio = &detail_label;
        item.imgChevron = &chevron;
        item.imgLingua = &flag_view;
        item.txtLingua = &tag_label;
        item.guide = &guide;
        item.navigator = &navigator;
        itemVoce* self = &item;
        button(*entry, caption_label, [self] { self->OnBtn_ShowContent(); });
        // Named by its caption and the lines under it that show; EntryCaptions refreshes the
        // name after the caption, not a step per entry each frame.
        const engine::TextLabel* name_text = &caption_label;
        const engine::TextLabel* detail_text = &detail_label;
        const engine::TextLabel* sub_text = &sub_label;
        const engine::TextLabel* excerpt_text = &excerpt_label;
        const itemVoce* row = &item;
        if (auto* name = entry->get_component<AccessibleName>()) {
            name->describe = [name_text, detail_text, sub_text, excerpt_text, row] {
                std::string full = AccessibleName::label_for(*name_text);
                if (detail_text->node().shown())
                    full += ", " + AccessibleName::label_for(*detail_text);
                if (sub_text->node().shown())
                    full += ", " + row->SubLine(true);
                if (excerpt_text->node().shown())
                    full += ", " + AccessibleName::label_for(*excerpt_text);
                return full;
            };
            name->set_enabled(false);
        }
        return entry;
    };
}

engine::Template heading_template()
{
    return [] {
        auto heading = panel("IntestazioneVoci");
        heading->set_size_delta({ 1000, 84 });
        Node& text = child(*heading, "txtIntestazione");
        text.stretch(12, 0, 12, 10);
        auto& l = label(text, "", { type::large, palette::teal_dark, TextAlign::BottomLeft, true, engine::Wrap::Words, TextFit::Grow, 26 });
        readable(text, l, std::string(AccessibleRole::Heading));
        // A long word wraps, and the heading grows with it.
        auto& grow = heading->add_component<engine::FitToText>();
        grow.set_label(&l, { 12 + 12, 10 + 24 });
        grow.set_min_height(84);
        auto& group = heading->add_component<GroupHeading>();
        group.txtIntestazione = &l;
        return heading;
    };
}

std::unique_ptr<engine::Node> list_screen(MANAGER& manager)
{
    auto screen = panel("pnlVoci");
    screen->add_component<engine::FocusScope>();
    screen->add_component<SafeAreaFitter>();
    paint(*screen, palette::background);

    Node& bar = child(*screen, "pnlTitoloBar");
    band_top(bar, 0, BarHeight);
    paint(bar, palette::teal);

    Node& back = child(bar, "BtnBackVoci");
    pin(back, { 0, 1 }, { 300, 100 }, { 24, -28 });
    auto& back_caption = bar_button(back, Glyph::Indietro, 8, "Indietro", 500);
    button(back, back_caption, [] {
        if (MANAGER* m = MANAGER::instance)
            m->OnBtn_BackVoci();
    });

    Node& home = child(bar, "BtnBackToHome");
    pin(home, { 1, 1 }, { 260, 100 }, { -24, -28 });
    auto& home_caption = bar_button(home, Glyph::Casa, 9, "Home", 500);
    button(home, home_caption, [] {
        if (MANAGER* m = MANAGER::instance)
            m->OnBtn_BackToHome();
    });

    Node& title = child(bar, "txtTitoloVoci");
    band_top(title, 146, 160, 44, 44);
    auto& title_label = label(title, "", { type::title, palette::white, TextAlign::Left, true, engine::Wrap::Words, TextFit::Shrink, 30 });
    readable(title, title_label, std::string(AccessibleRole::Heading));

    Node& scroller = child(*screen, "scrVoci");
    scroller.stretch(0, 0, 0, BarHeight);
    Node& column = child(scroller, "pnlContainerVoci");
    column.set_anchors({ 0, 1 }, { 1, 1 });
    column.set_pivot({ 0.5f, 1 });
    column.set_size_delta({ 0, 0 });
    column.add_component<EntryCaptions>().guide = &manager;
    auto& stack = column.add_component<engine::StackLayout>(engine::Axis::Vertical);
    stack.set_padding({ 40, 40, 36, 80 });
    stack.set_spacing(24);
    stack.set_fit_content(true);
    // A list may hold thousands of entries: only those near the view are laid out and drawn.
    stack.set_virtual_view(&scroller);
    auto& scroll = scroller.add_component<engine::ScrollView>();
    scroll.set_content(&column);
    scroll.set_horizontal(false);
    scroll.set_vertical(true);
    scroll.set_scroll_sensitivity(wheel_step);

    screen->set_shown(false);
    manager.pnlVoci = screen.get();
    manager.pnlContainerVoci = &column;
    manager.prefabElementoVoci = entry_template(manager, manager);
    manager.prefabIntestazioneVoci = heading_template();
    manager.txtTitoloVoci = &title_label;
    search_row(bar, scroller, manager);
    return screen;
}

}
