#pragma once

// The update check's boxes as the operator sees them, the browser for the
// release page, and the end of the process after Yes.
void InstallUpdateCheckUi();
