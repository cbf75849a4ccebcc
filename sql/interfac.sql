-- Interface database (SQL dialect 1): the layout rows of the documents being printed, one row
-- per printed text, shared by all stations. The table has no key; the index serves the
-- statements that select or delete one report's rows.

create table RELATORIO (
    RELATORIO varchar(30),
    CAMPO varchar(20),
    CONTEUDO varchar(255),
    X integer,
    Y integer,
    ALTURA integer,
    COMPRIMENTO integer,
    FONTE varchar(30),
    TAMFONTE integer,
    NEGRITO varchar(1),
    CORFONTE varchar(30),
    DATABASENAME varchar(30),
    TABELA varchar(30),
    DATASOURCE varchar(30),
    FIELDNAME varchar(30)
);

create index RELATORIO_CAMPO on RELATORIO (RELATORIO, CAMPO);

-- One row per report name: a run locks its report's row from the import of the rows until they
-- are printed, so that stations printing the same document follow one another. The program
-- makes the table itself in a database that lacks it.
create table TRAVA_RELATORIO (
    RELATORIO varchar(30) not null primary key
);

commit;
