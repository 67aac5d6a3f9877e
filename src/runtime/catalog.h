// The optional message catalog that may replace the built-in texts.
#pragma once

namespace collect {

// Closes the catalog if one was opened; later diagnostics use built-in texts.
void close_message_catalog();

}  // namespace collect
