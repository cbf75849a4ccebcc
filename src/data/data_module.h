#pragma once

#include <string>

#include "data/client_dataset.h"
#include "data/estado_programa.h"
#include "data/sql_connection.h"
#include "data/sql_dataset.h"

namespace emitdav::data {

// The data module: owns the run's two database connections and the datasets over their tables,
// and its creation runs the start-up of the configuration and data subsystem.
class TDM {
  public:
    TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The creation sequence, run once at start-up: TORVANEX.INI, the client library named by
    // CaminhoGDS.txt, both database strings, and the station binding (or, in print-manager
    // mode, the printer from the command line), all kept in `estado`. An error ends it at the
    // failing step and leaves this function; the module stays usable and the caller reports it.
    void DataModuleCreate(TEstadoPrograma& estado);

    // Binds the user of the command line to a workstation: fills `estado`'s DadosEstacao, puts
    // user and station in the main window's title, marks the station's row as in use and checks
    // its fiscal printer. Returns the bound row's DATBASNAM, empty when no row was bound. Database
    // errors leave it as SqlError.
    std::string IdentificarEstacao(TEstadoPrograma& estado);

    // Run after every post and every delete on Relatorios: apply all pending changes, then
    // refresh, so each appended row reaches the database as soon as it is posted.
    void RelatoriosAfterPost(ClientDataSet& dataSet);
    void RelatoriosAfterDelete(ClientDataSet& dataSet);

    // The connections come first so that they outlive every dataset that uses them.
    SqlConnection SQLConnection1;  // main database: ESTACOES, ECFS, USUARIOS
    SqlConnection SQLConnection2;  // interface database: RELATORIO

    SqlDataSet SQLDS_Usuarios;
    DataSetProvider DSP_Usuarios;
    ClientDataSet Usuarios;

    SqlDataSet SQLDS_Estacoes;
    DataSetProvider DSP_Estacoes;
    ClientDataSet Estacoes;

    SqlDataSet SQLDS_ECFS;
    DataSetProvider DSP_ECFS;
    ClientDataSet ECFS;

    SqlDataSet SQLDS_Relatorio;
    DataSetProvider DSP_Relatorio;
    ClientDataSet Relatorios;

    // Free statement on the interface database (the import deletes a report's rows with it).
    SqlQuery SQLQuery1;
};

// The time limit of every call to the databases, in seconds, from the value of the environment
// variable EMITDAV_DB_TIMEOUT (`valor`, null when it is not set): 30 when it is not set or empty,
// else a whole number from 1 to 3600. Any other value throws SqlError saying so, rather than
// being taken as no limit at all.
int TempoLimiteBancos(const char* valor);
inline constexpr int kTempoLimitePadrao = 30;

// The client library that connections load unless CaminhoGDS.txt names another folder.
inline constexpr char kBibliotecaClientePadrao[] = "libfbclient.so.2";

}  // namespace emitdav::data
