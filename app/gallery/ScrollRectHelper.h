// Turns a horizontal ScrollView whose content is a row of equally wide pages into a paged view:
// eases towards the target page every frame, snaps to a page when a drag ends and steps a page
// on the arrow keys or on calls from controls. Sits on the ScrollView's own node; the galleries
// read `nowindex` for their pins.
#pragma once

#include "engine/core/Component.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class ScrollView;
}

namespace guida {

class ScrollRectHelper : public engine::Component {
public:
    // Easing rate per second.
    float smooting { 5 };
    engine::ScrollView* srect { nullptr };
    int totalPages { 0 };
    bool isDrag { false };
    // Normalized position of each page; never empty, entry 0 is always 0.
    std::vector<float> listPageValue { 0.0f };
    float targetPos { 0 };
    int nowindex { 0 };
    float pos0 { 0 };

    ~ScrollRectHelper() override;

    // Recomputes the pages and aims at the first one; `nowindex` is left as it is, so after a
    // rebuild with fewer pages it may lie beyond the last page until the next Reset or step.
    void Init();
    // totalPages from the content's children; page k at k / (totalPages - 1).
    void CalcListPageValue();
    // Back to the first page at once, without easing.
    void Reset();
    // "current/total", the current page counted from 1.
    std::string PageText() const;
    void PressLeft();
    void PressRight();
    // Eases to page `index` (clamped to the pages there are).
    void GoTo(int index) { step_to(index); }

    // Driven by the ScrollView's drag listeners; public so on-screen controls or tests may too.
    void OnBeginDrag();
    void OnEndDrag();

protected:
    void on_create() override;
    void on_update() override;

private:
    float current_position() const;
    void step_to(int index);

    // The ScrollView keeps its listeners for good; they check this before calling back.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
