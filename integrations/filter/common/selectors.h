/*
 * Declares the argument-free handlers for the five selectors other than About.
 */
#pragma once

namespace filterplugin {

void DoParameters();
void DoPrepare();
void DoStart();
void DoContinue();
void DoFinish();

} // namespace filterplugin
