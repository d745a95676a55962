#pragma once
// What an operation that can fail returns: a code (0 success, kWorkCancelled
// when the user stopped it, a negative code of its own otherwise) and the
// program's own message for the caller to show. Nothing below the window
// shows messages itself through this value: the window shows `message`, the
// batch tool prints it, the Python module raises it.
#include <string>
#include <utility>

#include "core/base/progress.h"

namespace vox {

struct Result {
    int code = 0;
    std::string message; // the program's text ("文件格式不对！", ...); empty on success and on cancel

    bool ok() const { return code == 0; }
    // A stopped operation has no message: a failure whose own code happens to
    // equal kWorkCancelled (a reader's "format" code, say) is still a failure.
    bool cancelled() const { return code == kWorkCancelled && message.empty(); }
    explicit operator bool() const { return ok(); }

    static Result Ok() { return {}; }
    static Result Fail(int code, std::string message) { return {code, std::move(message)}; }
    static Result Cancelled() { return {kWorkCancelled, {}}; }
};

} // namespace vox
