#include "device/SharedConnection.h"

SharedConnection::SharedConnection (std::function<std::unique_ptr<MidiPorts>()> makePortsToUse)
    : makePorts (std::move (makePortsToUse))
{
}

std::shared_ptr<UnitConnection> SharedConnection::get()
{
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        if (auto connection = current.lock())
            return connection;

        // Its last holder has let go, but it may still be closing its ports on that
        // holder's thread.
        if (! exists)
            break;

        gone.wait (sl);
    }

    // Made under the lock, so the ports it opens are the only ones while it lives.
    std::shared_ptr<UnitConnection> connection (new UnitConnection (makePorts()),
                                                [this] (UnitConnection* closing)
                                                {
                                                    delete closing;

                                                    {
                                                        const std::lock_guard<std::mutex> gl (lock);
                                                        exists = false;
                                                    }

                                                    gone.notify_all();
                                                });
    current = connection;
    exists = true;
    return connection;
}
