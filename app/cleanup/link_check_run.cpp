/*
 * Runs one link check on a std::jthread whose stop token doubles as the check's cancellation,
 * posting each progress count and the final results to the main executor.
 */
#include "app/cleanup/link_check_run.h"

#include <utility>

namespace quendral {

LinkCheckRun::LinkCheckRun(LinkChecker checker, std::vector<std::string> addresses, Executor& main,
                           Progress progress, Finished finished)
    : thread_([checker = std::move(checker), addresses = std::move(addresses), &main, progress = std::move(progress),
               finished = std::move(finished)](std::stop_token stop) {
          LinkChecker::Results answers = checker.check(
              addresses, [&main, &progress](int count) { main.post([progress, count] { progress(count); }); },
              stop);
          main.post([finished, answers = std::move(answers)]() mutable { finished(std::move(answers)); });
      }) {}

LinkCheckRun::~LinkCheckRun() {
    // Requesting the stop first lets the check end early; otherwise the jthread's join would wait
    // for every address.
    thread_.request_stop();
    // The jthread joins as it goes.
}

}  // namespace quendral
