/*
 * Checks MessageBoxA with and without an installed handler. Without one, text and caption go to
 * stderr and the answer is Cancel if the box has that button, otherwise its default button. With
 * one, the handler receives text, caption and flags, and its result is the answer.
 */
#include <gtest/gtest.h>

#include "platform/win/WinDialogs.h"

TEST(MessageBoxA, WithoutAHandlerAnswersCancelOrTheDefaultButton)
{
    SetMessageBoxHandler(nullptr);
    struct Case {
        unsigned flags;
        int answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "Brak pliku", "Błąd", c.flags), c.answer) << c.flags;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Brak pliku"), std::string::npos);
    // The literal is split because a hex escape takes in every hex digit that follows, and d is
    // one.
    EXPECT_NE(err.find("[B\xC5\x82\xC4\x85" "d]"), std::string::npos); // the caption as UTF-8
}

TEST(MessageBoxA, TheInstalledHandlerShowsTheBox)
{
    AnsiString seen;
    unsigned seenFlags = 0;
    SetMessageBoxHandler([&](HWND, const AnsiString& text, const AnsiString& caption, unsigned flags) {
        seen = caption + "|" + text;
        seenFlags = flags;
        return IDNO;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Usunąć?", "Pytanie", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seen, "Pytanie|Usunąć?");
    EXPECT_EQ(seenFlags, MB_YESNO | MB_ICONQUESTION);
    // The handler refers to local variables, so it must be removed before they go out of scope.
    SetMessageBoxHandler(nullptr);
}
