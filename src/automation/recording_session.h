// The running recording as the automation manager holds it in its session slot; the recorder defines what a
// session is.
#pragma once

namespace pelliquart::automation {

class RecordingSession {
  public:
    virtual ~RecordingSession() = default;
};

}  // namespace pelliquart::automation
