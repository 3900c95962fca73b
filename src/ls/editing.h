#ifndef TOPICVET_LS_EDITING_H_
#define TOPICVET_LS_EDITING_H_

#include "ls/workspace.h"

namespace topicvet {

// Requests that edit the document: renaming a topic everywhere it is named,
// and the quick fixes.

void PrepareRename(DocumentRequest& r);
void Rename(DocumentRequest& r);
void CodeActions(DocumentRequest& r);

}  // namespace topicvet

#endif  // TOPICVET_LS_EDITING_H_
