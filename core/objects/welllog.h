#pragma once
// The well log (type 11, "测井数据"): a column of boxes coloured by the log's
// values, hanging under its head or following a deviated well's path, with
// a symbol at the head and the well's name. Its readers: the program's own
// text log, LAS logs, GOCAD wells and deviation surveys. Each returns a
// point count (0 or more), or a negative code with messageText set and the
// object otherwise left as it was.
#include <string>

#include "core/objects/sceneobject.h"

namespace vox {

// A well log text file (depth and value per line, an optional "pos,x,y,z"
// line) into a new well log.
int ReadWellLog(SceneObject& object, const std::string& path);

// Any well file into a well log: a LAS file (the curve named, or the first
// after the depth), a GOCAD well or a deviation survey (a column following
// the path: its first curve's values, else its heights; a survey is told by
// its header line naming MD, INC and AZI, or by the name ".dev"), or the
// text log of ReadWellLog. pathFile, when given, is a GOCAD well or a
// deviation survey whose path a LAS log follows (by measured depth).
int ReadWellFile(SceneObject& object, const std::string& path, const std::string& curve = {},
                 const std::string& pathFile = {});

// The well log follows the path of a GOCAD well or deviation survey by the
// measured depth of its samples (a LAS log; a text log has none): its
// samples take their places along the path and the head moves to the
// path's. Nothing changes on failure.
int AttachWellPath(SceneObject& well, const std::string& pathFile);

} // namespace vox
