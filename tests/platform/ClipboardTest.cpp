// The recording clipboard as the browser's page uses it: the answer to a copy can come later,
// once, and a newer copy settles an unanswered one as not copied.
#include "engine/platform/RecordingClipboard.h"
#include "engine/platform/RecordingShareSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Four copies go through one clipboard, and the list of answers grows from two to four, which
// shows when each copy is settled and by what.
TEST(RecordingClipboard, AnswersAtOnceOrWhenThePageSays)
{
    engine::RecordingClipboard clipboard;
    std::vector<std::string> printed;
    clipboard.set_observer([&](const std::string& text) { printed.push_back(text); });
    std::vector<bool> answers;
    auto hear = [&](bool copied) { answers.push_back(copied); };

    clipboard.copy("a", hear);
    // A failing copy is answered with false, but its text still reaches the observer, as "b" in
    // the printed list shows.
    clipboard.set_fails(true);
    clipboard.copy("b", hear);
    EXPECT_EQ(answers, (std::vector<bool> { true, false }));

    clipboard.set_fails(false);
    clipboard.set_answers_later(true);
    clipboard.copy("c", hear);
    EXPECT_EQ(answers.size(), 2u) << "no answer before the page's";
    // This copy adds one answer, the false for "c"; "d" itself stays open until finish().
    clipboard.copy("d", hear);
    EXPECT_EQ(answers, (std::vector<bool> { true, false, false })) << "the copy it replaced is settled";
    EXPECT_TRUE(clipboard.finish(true));
    // With nothing left to answer, finish() reports false and calls nobody.
    EXPECT_FALSE(clipboard.finish(true)) << "one answer a copy";
    EXPECT_EQ(answers, (std::vector<bool> { true, false, false, true }));
    EXPECT_EQ(printed, (std::vector<std::string> { "a", "b", "c", "d" }));
    EXPECT_EQ(clipboard.text(), "d");
}

// The first share happens with no observer set, which has to work, and it is not replayed when one
// is set afterwards.
TEST(RecordingShareSheet, HandsEachLinkOn)
{
    engine::RecordingShareSheet sheet;
    sheet.share("before an observer", "https://g.example/#scheda=a");
    std::vector<std::string> shared;
    sheet.set_observer([&](const std::string& title, const std::string& url) { shared.push_back(title + " " + url); });
    sheet.share("Anagrafe", "https://g.example/#scheda=servizi/anagrafe");
    EXPECT_EQ(shared, std::vector<std::string> { "Anagrafe https://g.example/#scheda=servizi/anagrafe" });
}

}
