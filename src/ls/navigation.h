#ifndef TOPICVET_LS_NAVIGATION_H_
#define TOPICVET_LS_NAVIGATION_H_

#include "ls/workspace.h"

namespace topicvet {

// Requests that find topics: where one is defined and linked to, the
// document's entries, what a topic is, and the names a link may take.

void Definition(DocumentRequest& r);
void References(DocumentRequest& r);
void DocumentSymbols(DocumentRequest& r);
void Hover(DocumentRequest& r);
void Completion(DocumentRequest& r);

}  // namespace topicvet

#endif  // TOPICVET_LS_NAVIGATION_H_
