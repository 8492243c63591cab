#pragma once

namespace filterplugin {

/// Locks the parameters and data handles into gParams and gData; false (result set) when
/// either handle or block is missing.
bool LockHandles();
void UnlockHandles();
/// New host handles; failure sets the result to -108.
void CreateParametersHandle();
void CreateDataHandle();
void InitParameters();
void InitData();

} // namespace filterplugin
