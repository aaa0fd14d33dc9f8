// Applies a typed number to a parameter: one host gesture, then every control that shows the
// parameter moves to the new value without sending it again. [main-thread]
#pragma once

namespace iplug::igraphics
{
class IControl;
}

namespace typed_value
{

// Reads text with the parameter's range (allowK: a 'k' multiplies by 1000) and, when it holds a
// number, sends it to the host through the control's delegate as begin, send, end. True when a
// value was sent; false for a negative index, a null text, a detached control or no number.
bool sendTypedValue(iplug::igraphics::IControl& control, int paramIdx, const char* text,
                    bool allowK);

} // namespace typed_value
