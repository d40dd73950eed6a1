#pragma once
// Hooks of the adapter's test build (tavrel-adapter-testhooks), which the end-to-end tests run in
// place of the shipped program where a test needs a user's action in an unattended run, or
// another program's action at a given moment (TAVREL_SWAP_KASA_EXP: see InputSwap.cpp).

class TMain;

/// TAVREL_ABORT_AFTER_MS: when set to a number of milliseconds, the window presses F2
/// ("Przerwij") that long after it started its worker, through the same key path as the user's key.
void ArmAutoAbort(TMain& main);
