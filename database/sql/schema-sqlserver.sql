-- The eight tables of the service database for SQL Server, with the insertion defaults the
-- client relies on, 64-bit row identifiers, a unique lcode_disc and the lookup indexes.
-- Generated from database/Schema.cpp (schemaStatements(Dialect::SqlServer)); a test keeps the two
-- in step. Safe to run again: every statement checks first. Untried against a live SQL Server.
-- The file is UTF-8 (the default N'失活'): run it with sqlcmd -f 65001 -i schema-sqlserver.sql.
-- The index on lwebtext.lurl (NVARCHAR(800), 1600 bytes) needs SQL Server 2016 or later.
-- A database made before lrecord had ltxid needs it first:
--   ALTER TABLE dbo.lrecord ADD ltxid NVARCHAR(36)

IF OBJECT_ID(N'dbo.luser_domain', N'U') IS NULL
CREATE TABLE dbo.luser_domain (
  lid BIGINT IDENTITY(1,1) PRIMARY KEY,
  lcode_disc NVARCHAR(50) NOT NULL,
  lusername NVARCHAR(50),
  lemail NVARCHAR(100),
  lpass NVARCHAR(50),
  lcode_disc_from NVARCHAR(50),
  lmoneynow DECIMAL(18,2) NOT NULL CONSTRAINT df_luser_domain_lmoneynow DEFAULT 0,
  lmoneyall DECIMAL(18,2) NOT NULL CONSTRAINT df_luser_domain_lmoneyall DEFAULT 0,
  lmoneyfrom DECIMAL(18,2) NOT NULL CONSTRAINT df_luser_domain_lmoneyfrom DEFAULT 0,
  lmoneyfromall DECIMAL(18,2) NOT NULL CONSTRAINT df_luser_domain_lmoneyfromall DEFAULT 0,
  lusetime_seo NVARCHAR(30),
  lusenum_seo INT NOT NULL CONSTRAINT df_luser_domain_lusenum_seo DEFAULT 0,
  lregtime DATETIME NOT NULL CONSTRAINT df_luser_domain_lregtime DEFAULT getdate()
)
GO

IF OBJECT_ID(N'dbo.lkeyrecordsql', N'U') IS NULL
CREATE TABLE dbo.lkeyrecordsql (
  lid BIGINT IDENTITY(1,1) PRIMARY KEY,
  lcode_disc NVARCHAR(50) NOT NULL,
  lkeyword NVARCHAR(200),
  ltarget NVARCHAR(500),
  lkind NVARCHAR(20),
  lsearchurl NVARCHAR(500),
  lnowpage INT NOT NULL CONSTRAINT df_lkeyrecordsql_lnowpage DEFAULT 0,
  lstate NVARCHAR(10) NOT NULL CONSTRAINT df_lkeyrecordsql_lstate DEFAULT N'失活',
  lup INT NOT NULL CONSTRAINT df_lkeyrecordsql_lup DEFAULT 0,
  ltime DATETIME NOT NULL CONSTRAINT df_lkeyrecordsql_ltime DEFAULT getdate(),
  luptime DATETIME NOT NULL CONSTRAINT df_lkeyrecordsql_luptime DEFAULT getdate(),
  ltimelast NVARCHAR(30),
  lmemtimeend DATETIME NOT NULL CONSTRAINT df_lkeyrecordsql_lmemtimeend DEFAULT '20000101',
  lnumall INT NOT NULL CONSTRAINT df_lkeyrecordsql_lnumall DEFAULT 0,
  lnumremain INT NOT NULL CONSTRAINT df_lkeyrecordsql_lnumremain DEFAULT 0
)
GO

IF OBJECT_ID(N'dbo.lseoactlist', N'U') IS NULL
CREATE TABLE dbo.lseoactlist (
  lid BIGINT IDENTITY(1,1) PRIMARY KEY,
  lip NVARCHAR(64),
  lcode_disc NVARCHAR(50),
  ltime DATETIME NOT NULL CONSTRAINT df_lseoactlist_ltime DEFAULT getdate()
)
GO

IF OBJECT_ID(N'dbo.ldlset', N'U') IS NULL
CREATE TABLE dbo.ldlset (
  lid BIGINT IDENTITY(1,1) PRIMARY KEY,
  lgrade INT NOT NULL CONSTRAINT df_ldlset_lgrade DEFAULT 0,
  lgradename NVARCHAR(50),
  lmoney DECIMAL(18,2) NOT NULL CONSTRAINT df_ldlset_lmoney DEFAULT 0,
  ldiscount NVARCHAR(20) NOT NULL CONSTRAINT df_ldlset_ldiscount DEFAULT N'1'
)
GO

IF OBJECT_ID(N'dbo.lrecord', N'U') IS NULL
CREATE TABLE dbo.lrecord (
  lid BIGINT IDENTITY(1,1) PRIMARY KEY,
  lkind NVARCHAR(50),
  lfrom NVARCHAR(50),
  lto NVARCHAR(50),
  ltext NVARCHAR(500),
  lmoney DECIMAL(18,2) NOT NULL CONSTRAINT df_lrecord_lmoney DEFAULT 0,
  ltime DATETIME NOT NULL CONSTRAINT df_lrecord_ltime DEFAULT getdate(),
  ltxid NVARCHAR(36)
)
GO

IF OBJECT_ID(N'dbo.lconfig_all', N'U') IS NULL
CREATE TABLE dbo.lconfig_all (
  lid BIGINT IDENTITY(1,1) PRIMARY KEY,
  lver_seo NVARCHAR(20),
  ldownurl_seo NVARCHAR(500),
  ldomainurl NVARCHAR(500),
  lqqimg NVARCHAR(500),
  lqqurl NVARCHAR(500),
  ltaobaoimg NVARCHAR(500),
  ltaobaourl NVARCHAR(500),
  lbuyurl NVARCHAR(500),
  llinkurl NVARCHAR(500),
  lwhoisurl NVARCHAR(500),
  lipurl NVARCHAR(500),
  lipmessurl NVARCHAR(500),
  lbaktext NVARCHAR(MAX),
  lregtransurl NVARCHAR(500),
  lmailurl NVARCHAR(500),
  lpaybyalipay NVARCHAR(500),
  lcndnsregurl NVARCHAR(500),
  lcndnspass NVARCHAR(100),
  lcndnsuser NVARCHAR(100),
  lmoneyone_seo DECIMAL(18,2),
  lip NVARCHAR(500),
  lmail NVARCHAR(100),
  lhomeurl NVARCHAR(500),
  lqq NVARCHAR(50),
  ltaobao NVARCHAR(100),
  lweburl_seo NVARCHAR(500),
  lbakuser NVARCHAR(100),
  lbakpass NVARCHAR(100),
  lseolist NVARCHAR(MAX),
  lnumevery_seo INT NOT NULL CONSTRAINT df_lconfig_all_lnumevery_seo DEFAULT 10
)
GO

IF OBJECT_ID(N'dbo.lad', N'U') IS NULL
CREATE TABLE dbo.lad (
  lid BIGINT IDENTITY(1,1) PRIMARY KEY,
  lkind INT NOT NULL CONSTRAINT df_lad_lkind DEFAULT 1,
  ltext NVARCHAR(500),
  laddress NVARCHAR(500)
)
GO

IF OBJECT_ID(N'dbo.lwebtext', N'U') IS NULL
CREATE TABLE dbo.lwebtext (
  lid BIGINT IDENTITY(1,1) PRIMARY KEY,
  lurl NVARCHAR(800),
  ltitle NVARCHAR(MAX),
  lkey NVARCHAR(MAX),
  ldescript NVARCHAR(MAX),
  ltext NVARCHAR(MAX),
  ltime DATETIME NOT NULL CONSTRAINT df_lwebtext_ltime DEFAULT getdate()
)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ux_luser_domain_lcode_disc' AND object_id = OBJECT_ID(N'dbo.luser_domain'))
CREATE UNIQUE INDEX ux_luser_domain_lcode_disc ON dbo.luser_domain (lcode_disc)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_luser_domain_lusername' AND object_id = OBJECT_ID(N'dbo.luser_domain'))
CREATE INDEX ix_luser_domain_lusername ON dbo.luser_domain (lusername)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_luser_domain_lemail' AND object_id = OBJECT_ID(N'dbo.luser_domain'))
CREATE INDEX ix_luser_domain_lemail ON dbo.luser_domain (lemail)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_luser_domain_lcode_disc_from' AND object_id = OBJECT_ID(N'dbo.luser_domain'))
CREATE INDEX ix_luser_domain_lcode_disc_from ON dbo.luser_domain (lcode_disc_from)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_lkeyrecordsql_lcode_disc' AND object_id = OBJECT_ID(N'dbo.lkeyrecordsql'))
CREATE INDEX ix_lkeyrecordsql_lcode_disc ON dbo.lkeyrecordsql (lcode_disc)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_lkeyrecordsql_lkind' AND object_id = OBJECT_ID(N'dbo.lkeyrecordsql'))
CREATE INDEX ix_lkeyrecordsql_lkind ON dbo.lkeyrecordsql (lkind)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_lseoactlist_lip' AND object_id = OBJECT_ID(N'dbo.lseoactlist'))
CREATE INDEX ix_lseoactlist_lip ON dbo.lseoactlist (lip)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_lseoactlist_lcode_disc' AND object_id = OBJECT_ID(N'dbo.lseoactlist'))
CREATE INDEX ix_lseoactlist_lcode_disc ON dbo.lseoactlist (lcode_disc)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_lrecord_lfrom' AND object_id = OBJECT_ID(N'dbo.lrecord'))
CREATE INDEX ix_lrecord_lfrom ON dbo.lrecord (lfrom)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_lrecord_lto' AND object_id = OBJECT_ID(N'dbo.lrecord'))
CREATE INDEX ix_lrecord_lto ON dbo.lrecord (lto)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ux_lrecord_ltxid' AND object_id = OBJECT_ID(N'dbo.lrecord'))
CREATE UNIQUE INDEX ux_lrecord_ltxid ON dbo.lrecord (ltxid) WHERE ltxid IS NOT NULL
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_lad_lkind' AND object_id = OBJECT_ID(N'dbo.lad'))
CREATE INDEX ix_lad_lkind ON dbo.lad (lkind)
GO

IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ix_lwebtext_lurl' AND object_id = OBJECT_ID(N'dbo.lwebtext'))
CREATE INDEX ix_lwebtext_lurl ON dbo.lwebtext (lurl)
GO

