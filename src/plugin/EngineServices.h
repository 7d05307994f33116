#pragma once
// The implementations of the engine interfaces that the shell registers when
// it loads (constraints, mechanisms, base points, deformation tools and the
// shell itself) and takes back when it unloads. Rigid push comes with the
// simulations; until then its interface keeps its default.
void RegisterEngineServices();
void UnregisterEngineServices();
