#include "tests/support/platform/local_http_server.h"

#include <memory>
#include <stdexcept>

#include <QHostAddress>
#include <QTcpSocket>

namespace quendral::testing {
namespace {

std::string reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        // Codes not listed here get the generic phrase "Status".
        default: return "Status";
    }
}

}  // namespace

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<QTcpServer>()) {
    // Port 0 lets the system choose a free port, and url reads it back from serverPort.
    if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on 127.0.0.1");
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            // Each request is read whole before it is answered.
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                request->append(socket->readAll());
                // Until the blank line that ends the headers has arrived, the handler waits for
                // the next readyRead.
                if (!request->contains("\r\n\r\n")) return;
                QList<QByteArray> requestLine = request->left(request->indexOf("\r\n")).split(' ');
                // The path is the second space-separated token: "GET /feed HTTP/1.1" gives
                // "/feed", and a line with a single token gives "".
                std::string path = requestLine.size() >= 2 ? requestLine[1].toStdString() : "";
                // Counted before the lookup, so paths answered with 404 are counted too.
                ++requests_[path];
                auto found = responses_.find(path);
                Response response = found != responses_.end() ? found->second : Response{404, "not here", {}};
                std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) +
                                   "\r\nContent-Length: " + std::to_string(response.body.size()) +
                                   "\r\nConnection: close\r\n";
                // Extra headers, such as a Location for a redirect, go after the fixed ones and
                // before the blank line.
                for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
                head += "\r\n";
                socket->write(QByteArray::fromStdString(head + response.body));
                // Matches the Connection: close header, so each connection carries one request.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LocalHttpServer::~LocalHttpServer() = default;

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->serverPort()) + path;
}

int LocalHttpServer::requests(const std::string& path) const {
    auto found = requests_.find(path);
    return found != requests_.end() ? found->second : 0;
}

int LocalHttpServer::requests() const {
    int total = 0;
    // Sums the counts of every path, including those answered with 404.
    for (const auto& [path, count] : requests_) total += count;
    return total;
}

std::string LocalHttpServer::unreachableURL(const std::string& path) {
    // A port that was just free: nothing listens there once it is closed.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace quendral::testing
