/*
 * Sorts error numbers into the questions callers ask, by comparing them with the server's ER_
 * numbers, the client library's CR_ numbers and this layer's own negative codes. The static
 * functions judge a bare number, so they also work where no exception exists. Damaged numbers are
 * a subset of the lost ones, and IsLost() takes them from IsDamaged(), so a number added there
 * counts as lost too.
 */
#include "data/EMyError.h"

#include <errmsg.h>
#include <mysqld_error.h>

bool EMyError::AccessDenied() const {
    return ErrorCode == ER_ACCESS_DENIED_ERROR;
}

bool EMyError::Unreachable() const {
    return ErrorCode == CR_CONN_HOST_ERROR;
}

bool EMyError::TlsRefused() const {
    return ErrorCode == CR_SSL_CONNECTION_ERROR;
}

bool EMyError::AuthMethodRefused() const {
    return ErrorCode == CR_PLUGIN_NOT_ALLOWED;
}

bool EMyError::ClearTextRefused() const {
    return ErrorCode == ClearTextRefusal;
}

bool EMyError::Sha256Refused() const {
    return ErrorCode == Sha256Refusal;
}

bool EMyError::FullAuthRefused() const {
    return ErrorCode == FullAuthRefusal;
}

bool EMyError::ServerProofRefused() const {
    return ErrorCode == ServerProofRefusal;
}

bool EMyError::ServerKeyMismatched() const {
    return ErrorCode == ServerKeyMismatch;
}

bool EMyError::IsDamaged(int errorCode) {
    switch (errorCode) {
    case CR_UNKNOWN_ERROR: // Connector/C's word for a row that does not fit its packet
    case CR_SERVER_HANDSHAKE_ERR:
    case CR_COMMANDS_OUT_OF_SYNC:
    case CR_NET_PACKET_TOO_LARGE:
    case CR_MALFORMED_PACKET:
        return true;
    default:
        return false;
    }
}

bool EMyError::IsLost(int errorCode) {
    if (IsDamaged(errorCode))
        return true;
    switch (errorCode) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
        return true;
    default:
        return false;
    }
}

bool EMyError::MayHaveRun() const {
    // Narrower than Lost(): CR_SERVER_GONE_ERROR, for one, is lost but gives false here.
    return ErrorCode == CR_SERVER_LOST || Damaged();
}

bool EMyError::InUse() const {
    // A trigger's SIGNAL arrives as ER_SIGNAL_EXCEPTION only if it sets no MYSQL_ERRNO of its own.
    return ErrorCode == ER_ROW_IS_REFERENCED || ErrorCode == ER_ROW_IS_REFERENCED_2 ||
           ErrorCode == ER_SIGNAL_EXCEPTION;
}

bool EMyError::BrokeOffDuringRequest(int errorCode) {
    return errorCode == CR_SERVER_LOST;
}

bool EMyError::ClusterNodeNotServing(int serverError) {
    return serverError == ER_UNKNOWN_COM_ERROR;
}

bool EMyError::UnreachableAtConnect(int clientError) {
    switch (clientError) {
    case CR_SOCKET_CREATE_ERROR:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    // This number and the next also count as lost in IsLost(); they mean "not reached" only
    // because the caller knows that the failed step was a connect.
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
        return true;
    default:
        return false;
    }
}
