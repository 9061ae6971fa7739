// Discovery through Windows' own DNS-SD (DnsServiceRegister, DnsServiceBrowse and
// DnsServiceResolve, Windows 10 1903 and later). Those calls are looked up when the program
// runs, so that it starts on a system without them (an older Windows, Wine) and only says once
// that discovery is unavailable there. The system calls back on threads of its own:
// every answer is copied there and handed to the window thread, through a relay that the
// discovery cuts off before it goes, so that no late answer reaches a deleted object.

#include "net/AvahiMessages.h"
#include "net/PeerDiscovery.h"

#include <QMutex>
#include <QSysInfo>
#include <QTimer>
#include <QtEndian>

#include <memory>
#include <type_traits>

#include <windows.h>
// After windows.h, whose types it uses.
#include <windns.h>

// The answer of a request that goes on in the background (winerror.h); older MinGW headers
// lack it.
#ifndef DNS_REQUEST_PENDING
#define DNS_REQUEST_PENDING 9506L
#endif

using namespace Qt::StringLiterals;

namespace {

const QString kDomainSuffix = u"._quillpost._tcp.local"_s;
// Windows follows no DNS-SD rename of its own: a name taken is retried as "name #2", ....
constexpr int kMaxRenames = 50;

// One answer of the system, carried to the window thread.
struct Answer
{
    enum Kind
    {
        Seen,     // an instance name is announced
        Gone,     // it is no longer (a record with no time to live)
        Resolved, // its address and port
        Failed,   // a request failed
        Registered,
    } kind;
    QString name; // the instance, without the service type
    QHostAddress address;
    quint16 port = 0;
    DWORD status = 0;
};

QString instanceOf(PCWSTR fullName)
{
    QString name = QString::fromWCharArray(fullName);
    if (name.endsWith(kDomainSuffix, Qt::CaseInsensitive))
        name.chop(kDomainSuffix.size());
    return name;
}

// The DNS-SD calls of dnsapi.dll, where this system has them.
struct DnsSd
{
    decltype(&::DnsServiceBrowse) browse = nullptr;
    decltype(&::DnsServiceBrowseCancel) browseCancel = nullptr;
    decltype(&::DnsServiceConstructInstance) constructInstance = nullptr;
    decltype(&::DnsServiceFreeInstance) freeInstance = nullptr;
    decltype(&::DnsServiceRegister) registerService = nullptr;
    decltype(&::DnsServiceDeRegister) deregisterService = nullptr;
    decltype(&::DnsServiceResolve) resolve = nullptr;

    bool isComplete() const
    {
        return browse && browseCancel && constructInstance && freeInstance && registerService &&
               deregisterService && resolve;
    }

    static const DnsSd& system()
    {
        static const DnsSd api = [] {
            DnsSd a;
            // From the system's own folder only, never one a file was planted in.
            const HMODULE dll =
                LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (!dll)
                return a;
            const auto find = [dll](auto& function, const char* name) {
                using Function = std::remove_reference_t<decltype(function)>;
                // Through the generic function type, which any function pointer converts to.
                function = reinterpret_cast<Function>(
                    reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
            };
            find(a.browse, "DnsServiceBrowse");
            find(a.browseCancel, "DnsServiceBrowseCancel");
            find(a.constructInstance, "DnsServiceConstructInstance");
            find(a.freeInstance, "DnsServiceFreeInstance");
            find(a.registerService, "DnsServiceRegister");
            find(a.deregisterService, "DnsServiceDeRegister");
            find(a.resolve, "DnsServiceResolve");
            return a;
        }();
        return api;
    }
};

} // namespace

class WindowsDiscovery;

// What the system's callbacks hold: the way to the discovery while it lives.
struct Relay
{
    QMutex lock;
    WindowsDiscovery* target = nullptr;
    void post(Answer answer);
};

// One request's context: made for the request, freed by its last callback (or at once when the
// request could not be made).
struct Request
{
    std::shared_ptr<Relay> relay;
    DNS_SERVICE_CANCEL cancel{};
};

class WindowsDiscovery : public PeerDiscovery
{
    Q_OBJECT
public:
    explicit WindowsDiscovery(QObject* parent)
        : PeerDiscovery(parent), m_api(DnsSd::system()), m_relay(std::make_shared<Relay>())
    {
        m_relay->target = this;
    }

    ~WindowsDiscovery() override
    {
        withdraw();
        if (m_browse)
            m_api.browseCancel(&m_browse->cancel);
        // Resolutions still under way end by themselves and find nobody.
        const QMutexLocker locker(&m_relay->lock);
        m_relay->target = nullptr;
    }

    void publish(quint16 port, const QHostAddress& listenAddress) override
    {
        withdraw();
        if (listenAddress.isLoopback())
            return;
        if (!m_api.isComplete()) {
            refuse();
            return;
        }
        m_port = port;
        if (m_name.isEmpty())
            m_name = AvahiMessages::instanceName(QSysInfo::machineHostName());
        registerService();
    }

    void withdraw() override
    {
        m_port = 0;
        if (!m_instance)
            return;
        deregister();
    }

    void startBrowsing() override
    {
        if (m_browse)
            return;
        if (!m_api.isComplete()) {
            refuse();
            return;
        }
        static const std::wstring query = (u"_quillpost._tcp.local"_s).toStdWString();
        DNS_SERVICE_BROWSE_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.InterfaceIndex = 0;
        request.QueryName = query.c_str();
        request.pBrowseCallback = &WindowsDiscovery::browsed;
        auto* context = new Request{m_relay, {}};
        request.pQueryContext = context;
        const DNS_STATUS status = m_api.browse(&request, &context->cancel);
        if (status != DNS_REQUEST_PENDING) {
            delete context;
            QTimer::singleShot(0, this, [this, status] {
                setUnavailable(PeerDiscovery::tr(
                                   "o DNS-SD do Windows não procura outros computadores (erro %1)")
                                   .arg(status));
            });
            return;
        }
        m_browse = context;
        QTimer::singleShot(0, this, [this] { setReady(); });
    }

    void answer(const Answer& a)
    {
        switch (a.kind) {
        case Answer::Seen:
            resolve(a.name);
            break;
        case Answer::Gone:
            announcementRemoved({0, 0, a.name});
            break;
        case Answer::Resolved:
            announcementResolved({0, 0, a.name}, a.address, a.port);
            break;
        case Answer::Registered:
            if (a.status != ERROR_SUCCESS && m_port && ++m_renames <= kMaxRenames) {
                // Taken by another computer: the next name, as DNS-SD does.
                m_name = AvahiMessages::instanceName(QSysInfo::machineHostName()) +
                         u" #%1"_s.arg(m_renames + 1);
                registerService();
            } else if (a.status != ERROR_SUCCESS) {
                Q_EMIT publishFailed(
                    PeerDiscovery::tr("o Windows não anunciou este computador (erro %1)")
                        .arg(a.status));
            }
            break;
        case Answer::Failed:
            break;
        }
    }

private:
    // Said once, whether browsing or publishing found the calls missing.
    void refuse()
    {
        QTimer::singleShot(0, this, [this] {
            setUnavailable(PeerDiscovery::tr(
                "este Windows não tem DNS-SD (Windows 10 versão 1903 ou posterior)"));
        });
    }

    // Registration and deregistration each answer once, through a context of their own.
    DNS_SERVICE_REGISTER_REQUEST registerRequest(Request* context)
    {
        DNS_SERVICE_REGISTER_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.InterfaceIndex = 0;
        request.pServiceInstance = m_instance;
        request.pRegisterCompletionCallback = &WindowsDiscovery::registered;
        request.pQueryContext = context;
        request.unicastEnabled = FALSE;
        return request;
    }

    void deregister()
    {
        if (!m_instance)
            return;
        auto* context = new Request{nullptr, {}}; // its answer is of no interest
        DNS_SERVICE_REGISTER_REQUEST request = registerRequest(context);
        if (m_api.deregisterService(&request, nullptr) != DNS_REQUEST_PENDING)
            delete context;
        m_api.freeInstance(m_instance);
        m_instance = nullptr;
    }

    void registerService()
    {
        deregister();
        const std::wstring instance = (m_name + kDomainSuffix).toStdWString();
        const std::wstring host =
            (AvahiMessages::instanceName(QSysInfo::machineHostName()) + u".local"_s).toStdWString();
        PCWSTR keys[] = {L"v"};
        PCWSTR values[] = {L"1"};
        m_instance = m_api.constructInstance(instance.c_str(), host.c_str(), nullptr, nullptr,
                                             m_port, 0, 0, 1, keys, values);
        if (!m_instance) {
            Q_EMIT publishFailed(PeerDiscovery::tr("o Windows não anunciou este computador"));
            return;
        }
        auto* context = new Request{m_relay, {}};
        DNS_SERVICE_REGISTER_REQUEST request = registerRequest(context);
        const DWORD status = m_api.registerService(&request, &context->cancel);
        if (status != DNS_REQUEST_PENDING) {
            delete context;
            m_api.freeInstance(m_instance);
            m_instance = nullptr;
            Q_EMIT publishFailed(
                PeerDiscovery::tr("o Windows não anunciou este computador (erro %1)").arg(status));
        }
    }

    void resolve(const QString& name)
    {
        const std::wstring query = (name + kDomainSuffix).toStdWString();
        DNS_SERVICE_RESOLVE_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.InterfaceIndex = 0;
        request.QueryName = const_cast<PWSTR>(query.c_str());
        request.pResolveCompletionCallback = &WindowsDiscovery::resolved;
        auto* context = new Request{m_relay, {}};
        request.pQueryContext = context;
        if (m_api.resolve(&request, &context->cancel) != DNS_REQUEST_PENDING)
            delete context;
    }

    static VOID WINAPI browsed(DWORD status, PVOID context, PDNS_RECORD records)
    {
        auto* request = static_cast<Request*>(context);
        if (status == ERROR_CANCELLED) {
            delete request; // the last answer of a cancelled browse
        } else if (status != ERROR_SUCCESS) {
            request->relay->post({Answer::Failed, {}, {}, 0, status});
        } else {
            // The records carry wide names whatever this program's character set: the service
            // calls exist in their wide form only.
            for (auto* r = reinterpret_cast<PDNS_RECORDW>(records); r; r = r->pNext) {
                if (r->wType != DNS_TYPE_PTR)
                    continue;
                const QString name = instanceOf(r->Data.PTR.pNameHost);
                request->relay->post({r->dwTtl == 0 ? Answer::Gone : Answer::Seen, name, {}, 0, 0});
            }
        }
        if (records)
            DnsRecordListFree(records, DnsFreeRecordList);
        // The browse goes on until it is cancelled; its context lives as long.
    }

    static VOID WINAPI resolved(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance)
    {
        const std::unique_ptr<Request> request(static_cast<Request*>(context));
        if (status == ERROR_SUCCESS && instance && instance->ip4Address) {
            const quint32 address = qFromBigEndian(quint32(*instance->ip4Address));
            request->relay->post({Answer::Resolved, instanceOf(instance->pszInstanceName),
                                  QHostAddress(address), instance->wPort, 0});
        }
        if (instance)
            DnsSd::system().freeInstance(instance);
    }

    static VOID WINAPI registered(DWORD status, PVOID context, PDNS_SERVICE_INSTANCE instance)
    {
        const std::unique_ptr<Request> request(static_cast<Request*>(context));
        if (request->relay)
            request->relay->post({Answer::Registered, {}, {}, 0, status});
        if (instance)
            DnsSd::system().freeInstance(instance);
    }

    const DnsSd& m_api;
    std::shared_ptr<Relay> m_relay;
    Request* m_browse = nullptr; // the running browse; freed by its cancelled answer
    PDNS_SERVICE_INSTANCE m_instance = nullptr;
    QString m_name;
    quint16 m_port = 0;
    int m_renames = 0;
};

void Relay::post(Answer answer)
{
    const QMutexLocker locker(&lock);
    if (!target)
        return;
    // Runs on the discovery's thread, and not at all once it is gone.
    WindowsDiscovery* to = target;
    QMetaObject::invokeMethod(
        to, [to, answer] { to->answer(answer); }, Qt::QueuedConnection);
}

std::unique_ptr<PeerDiscovery> PeerDiscovery::createSystem(QObject* parent)
{
    return std::make_unique<WindowsDiscovery>(parent);
}

#include "PeerDiscoveryWin.moc"
