/*
 * Records each save request and alert; the save dialog answers at once with nextAnswer, while an
 * alert answers at once only when nextAnswer is set and otherwise waits in `open` for answer().
 */
#include "tests/support/ui/fake_view_environment.h"

namespace quendral::testing {

void FakeSaveDialog::ask(QWidget*, const ui::SaveRequest& request, Answer answer) {
    requests.push_back(request);
    answer(nextAnswer);
}

void FakeAlerts::show(QWidget*, const ui::Alert& alert, Answer answer) {
    shown.push_back(alert);
    if (nextAnswer) {
        answer(*nextAnswer);
    } else {
        open.push_back(std::move(answer));
    }
}

bool FakeAlerts::answer(ui::AlertAnswer given) {
    if (open.empty()) return false;
    // Moved out and erased before the call, so a callback that shows another alert appends to
    // `open` without disturbing this one.
    Answer first = std::move(open.front());
    open.erase(open.begin());
    first(given);
    return true;
}

}  // namespace quendral::testing
