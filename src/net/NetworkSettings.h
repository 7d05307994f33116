#pragma once
// The network settings the plug-in object holds by value; their fields come
// with the network services.
struct NetworkSettings {};
