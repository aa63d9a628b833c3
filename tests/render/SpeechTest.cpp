// The screen reader's voice: espeak-ng makes real samples in each of the guide's languages
// (without an audio device here, they are made and dropped), and the recording speech keeps
// what headless runs print.
#include "engine/audio/EspeakSpeech.h"
#include "engine/platform/RecordingSpeech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(EspeakSpeech, SpeaksALabelInEachLanguageOfTheGuide)
{
    auto made = engine::EspeakSpeech::create(engine::EspeakSpeech::Output::None);
    ASSERT_TRUE(made) << made.error();
    auto& speech = *made.value();
    EXPECT_FALSE(speech.playing_to_device());
    ASSERT_GT(speech.sample_rate(), 8000);

    struct Case {
        const char* language;
        const char* text;
    };
    for (const Case& c : { Case { "it", "Mangiare, pulsante" }, Case { "en", "Food and drink, button" },
             Case { "de", "Essen und Trinken, Schaltfläche" }, Case { "xx", "Sconosciuta" } }) {
        SCOPED_TRACE(c.language);
        auto samples = speech.synthesise(c.text, c.language);
        double seconds = double(samples.size()) / speech.sample_rate();
        EXPECT_GT(seconds, 0.3);
        EXPECT_LT(seconds, 6.0);
        // Not silence.
        int loudest = 0;
        for (auto s : samples)
            loudest = std::max(loudest, std::abs(int(s)));
        EXPECT_GT(loudest, 1000);
    }
    EXPECT_TRUE(speech.synthesise("", "it").empty());
    speech.speak("Home, pulsante", "it");
    speech.stop();

    // One voice at a time in a process: a second one is refused, not shared.
    EXPECT_FALSE(engine::EspeakSpeech::create(engine::EspeakSpeech::Output::None));
}

TEST(RecordingSpeech, KeepsEachUtteranceWithItsLanguage)
{
    engine::RecordingSpeech speech;
    std::vector<std::string> observed;
    speech.set_observer([&](const engine::RecordingSpeech::Utterance& u) { observed.push_back(u.language + ":" + u.text); });
    speech.speak("Notizie, pulsante", "it");
    speech.speak("", "it");
    speech.speak("News, button", "en");
    ASSERT_EQ(speech.spoken().size(), 2u);
    EXPECT_EQ(speech.spoken()[1].language, "en");
    EXPECT_EQ(observed, (std::vector<std::string> { "it:Notizie, pulsante", "en:News, button" }));
}

}
