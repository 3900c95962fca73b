#ifndef TOPICVET_LS_STREAM_LOOP_H_
#define TOPICVET_LS_STREAM_LOOP_H_

namespace topicvet {

/// Serves the protocol on the byte streams `in` and `out` (standard input
/// and output for an editor): reads each message as its bytes come, in
/// whatever pieces the system gives them, handles it and writes every
/// answer. Returns the exit status: 0 after a shutdown and an exit, 1 when
/// the input ends or breaks before them, or an answer cannot be written.
int ServeStream(int in, int out);

}  // namespace topicvet

#endif  // TOPICVET_LS_STREAM_LOOP_H_
