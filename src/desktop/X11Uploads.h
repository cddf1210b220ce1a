#pragma once
// How the window's pictures reach an X server.

// Before the application starts: the pictures travel through the X
// connection itself rather than through shared memory. The window is small,
// and with shared memory the toolkit waits for the server (a round trip, and
// two threads woken) before it paints again where it painted last, as every
// tick of the paused game does. A choice the user made in the environment
// stands.
void UploadPicturesThroughConnection();
