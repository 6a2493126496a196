// The stand-in web server as a program, for trying the SMS and notice
// windows by hand: standin_http PORT REPLY answers every request with REPLY
// and prints each request's method and target (and body, when there is one)
// on a line of its own.
#include "testing/StandInHttp.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: standin_http PORT REPLY\n");
        return 2;
    }
    rtest::StandInHttp server(args.at(1).toUShort());
    if (server.port() == 0) {
        std::fprintf(stderr, "standin_http: port %s is taken\n", qPrintable(args.at(1)));
        return 1;
    }
    const QByteArray reply = args.at(2).toUtf8();
    for (int i = 0; i < 10000; ++i)
        server.reply(reply);
    QObject::connect(&server, &rtest::StandInHttp::served, [](const rtest::StandInHttp::Request &r) {
        std::printf("%s %s%s%s\n", r.method.constData(), r.target.constData(), r.body.isEmpty() ? "" : " ",
                    r.body.constData());
        std::fflush(stdout);
    });
    std::printf("%s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
