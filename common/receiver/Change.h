// How a choice given to the core is taken. A control's value set from code runs the work it stands
// for only when the value is new; the operator's change of a control runs it always (the control
// changed, whatever the core last had), as a control's own change event does.
#pragma once

namespace vortle::rx {

enum class Change { IfNew, Always };

}  // namespace vortle::rx
