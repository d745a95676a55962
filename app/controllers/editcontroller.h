#pragma once
// The "编辑" menu's commands on the scene: "复制" and "点位标注".
#include "app/controllers/context.h"

namespace vox::app {

class EditController {
public:
    explicit EditController(ControllerContext context) : c_(context) {}

    CommandHandlers Handlers();

    // "点位标注": finds and counts the Post file, then runs the dialog "标注"
    // on a copy of the document's annotations; "确定" stores the copy and
    // redraws, "删除" has cleared the document's, "关闭" keeps them.
    void OnPointAnnotation();

private:
    ControllerContext c_;
};

} // namespace vox::app
