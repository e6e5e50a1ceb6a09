// Connects to the native host as the real extension does, says hello and
// answers every ping, for the real-browser smoke test.
const port = chrome.runtime.connectNative("app.quendral.host");
port.onMessage.addListener((message) => {
  if (message.type === "ping") {
    port.postMessage({type: "pong", id: message.id, bookmarks: 0, folders: 0, roots: []});
  }
});
port.postMessage({type: "hello", profile: "smoke-test", version: "1.0.0"});
