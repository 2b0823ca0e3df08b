#pragma once
// The host's life: one reply for each of the browser's messages until the browser closes the channel.

class SafariExtensionHandler;

// Serves the channel. Answers the exit status: 0 when the browser closed the channel between messages, 1 after
// a fault in the framing (nothing of that message is acted on).
int serveNativeMessages(int input, int output, SafariExtensionHandler& handler);
