/*
 * Turns an app word into the text to show. The built-in Italian is the starting value, and an
 * entry of the installed guide replaces it only when it exists and is not empty; the placeholders
 * are filled last, whichever text won.
 */
#include "app/languages/AppTexts.h"

#include "app/languages/AutoUpdateContent.h"
#include "app/guide/GuideContent.h"
#include "engine/core/Text.h"

namespace guida {

std::string app_text(const AppText& word, std::initializer_list<std::string_view> values)
{
    std::string text(word.italian);
    const GuideContent* guide = GuideContent::installed();
    const std::vector<classTextUI>* interface_texts = guide ? guide->interface_texts() : nullptr;
    if (interface_texts && word.position >= 1) {
        const auto& texts = *interface_texts;
        if (std::size_t(word.position) <= texts.size()) {
            std::string chosen = AutoUpdateContent::TextFor(texts[std::size_t(word.position) - 1].testo, guide->idLingua);
            if (!chosen.empty())
                text = std::move(chosen);
        }
    }
    int n = 1;
    // For "{1} di {2} file", the values "3" and "10" give "3 di 10 file".
    for (std::string_view value : values) {
        std::string placeholder(1, '{');
        placeholder += std::to_string(n++);
        placeholder += '}';
        text = engine::text::replace_all(text, placeholder, value);
    }
    return text;
}

}
