// {error} of the error traps: every trap shows the same text for the same failure.
#include "vbide/vberror.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace tolvane;

namespace {

template <typename E>
std::string textOfThrown(const E &error)
{
    try {
        throw error;
    } catch (...) {
        return errorText(std::current_exception());
    }
}

} // namespace

// A trap that caught the failure by reference and one that kept it for later (after the busy
// cursor is gone) show the same text.
TEST(ErrorText, SameTextWhetherCaughtOrKept)
{
    struct Case {
        std::string expected;
        std::string caught;
        std::string kept;
    };
    const Case cases[] = {
        // The object model's own error: its description, not the number.
        {"Subscrito fora do intervalo", errorText(VBError(vbErrSubscript)),
         textOfThrown(VBError(vbErrSubscript))},
        {"Arquivo sumiu", errorText(VBError(53, "Arquivo sumiu")),
         textOfThrown(VBError(53, "Arquivo sumiu"))},
        // An allocation that failed is VB's error 7, not the library's "std::bad_alloc".
        {vbErrorText(7), errorText(std::bad_alloc()), textOfThrown(std::bad_alloc())},
        // Any other failure carries its own text (a save error names the file).
        {"modA.bas: not saved", errorText(std::runtime_error("modA.bas: not saved")),
         textOfThrown(std::runtime_error("modA.bas: not saved"))},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.caught, c.expected);
        EXPECT_EQ(c.kept, c.expected);
    }
    // Something thrown that is no exception at all still gets a text, the generic one.
    EXPECT_EQ(textOfThrown(42), vbErrorText(0));
}
