function check_installed_package(shareDir, libDir, listDir, version, referenceFile, root)
% CHECK_INSTALLED_PACKAGE  Checks the quenmir package that scripts/package_check.sh
% installed with pkg into a throwaway prefix (shareDir, libDir; package lists
% in listDir), then uninstalls it.
%
% Loading it must add exactly its two folders to the path; the compiled
% functions must resolve to the modules in the architecture folder with the
% help of their help files, the toolbox to the package folder; the modules
% must return bit for bit what the C++ core returns (referenceFile, written by
% tests/octave/write_reference_cases); a Newton solve of the toolbox must
% converge; and uninstalling must take every file away again.
% The compiled functions: the one list every build reads.
settings = fileread(fullfile(root, 'gateway', 'host_build.mk'));
modules = strsplit(strtrim(regexp(settings, '^QUENMIR_HOST_FUNCTIONS[ \t]*:=[ \t]*([^\r\n]*)', 'tokens', 'once', ...
                                  'lineanchors'){1}));
pkg('prefix', shareDir, libDir);
pkg('local_list', fullfile(listDir, 'local_packages'));
pkg('global_list', fullfile(listDir, 'global_packages'));

installed = pkg('list');
quenmir_check(numel(installed) == 1 && strcmp(installed{1}.name, 'quenmir') ...
              && strcmp(installed{1}.version, version), 'pkg list does not show quenmir %s alone', version);
% pkg describe shows the description as pkg read it: every compiled
% function named, single spaces (pkg joins continuation lines with one).
description = installed{1}.description;
missing = modules(cellfun(@(m) isempty(regexp(description, ['\<', m, '\>'], 'once')), modules));
quenmir_check(isempty(missing), 'the package''s description does not name %s', strjoin(missing, ', '));
quenmir_check(isempty(strfind(description, '  ')), 'the package''s description has double spaces: %s', description);
packageDir = fullfile(shareDir, ['quenmir-' version]);
archDir = fullfile(libDir, ['quenmir-' version], ...
                   [__octave_config_info__('canonical_host_type') '-' __octave_config_info__('api_version')]);
quenmir_check(strcmp(installed{1}.dir, packageDir), 'installed into %s, not %s', installed{1}.dir, packageDir);

% What lies where: the modules with their help files in the architecture
% folder; the toolbox and the version function in the package folder.
% With one prefix for both, the architecture folder lies in the package
% folder, and pkg gives it a lookfor cache too.
nested = strcmp(shareDir, libDir);
[~, archName] = fileparts(archDir);
toolbox = names_of(dir(fullfile(root, 'toolbox', '*.m')));
toolboxPrivate = names_of(dir(fullfile(root, 'toolbox', 'private', '*.m')));
quenmir_check(any(strcmp(toolbox, 'chain_plot.m')), 'toolbox/ has no chain_plot.m: the package would not draw');
expectArch = sort([strcat(modules, '.m'), strcat(modules, '.mex'), repmat({'doc-cache'}, 1, nested)]);
quenmir_check(isequal(names_of(dir(archDir)), expectArch), 'the architecture folder holds %s', ...
              strjoin(names_of(dir(archDir)), ' '));
expectFiles = sort([toolbox, {'quenmir_version.m', 'doc-cache', 'packinfo'}, ...
                    repmat({'private'}, 1, ~isempty(toolboxPrivate)), repmat({archName}, 1, nested)]);
quenmir_check(isequal(names_of(dir(packageDir)), expectFiles), 'the package folder holds %s', ...
              strjoin(names_of(dir(packageDir)), ' '));
if ~isempty(toolboxPrivate)
    quenmir_check(isequal(names_of(dir(fullfile(packageDir, 'private'))), toolboxPrivate), ...
                  'the package''s private folder differs from toolbox/private');
end

before = strsplit(path(), pathsep);
pkg('load', 'quenmir');
after = strsplit(path(), pathsep);
added = after(~ismember(after, before));
quenmir_check(isequal(sort(added), sort({packageDir, archDir})), 'pkg load added %s', strjoin(added, ' '));

for name = modules
    where = which(name{1});
    quenmir_check(strcmp(where, fullfile(archDir, [name{1} '.mex'])) && exist(name{1}) == 3, ... %#ok<EXIST>
                  '%s resolves to %s, not to the installed module', name{1}, where);
    check_help(name{1}, fullfile(root, 'gateway', [name{1} '.m']));
end
for name = regexprep(toolbox, '\.m$', '')
    where = which(name{1});
    quenmir_check(strcmp(where, fullfile(packageDir, [name{1} '.m'])), '%s resolves to %s', name{1}, where);
    check_help(name{1}, fullfile(root, 'toolbox', [name{1} '.m']));
end
quenmir_check(strcmp(quenmir_version(), version), 'quenmir_version gives %s, the package is %s', ...
              quenmir_version(), version);
fprintf('package: pkg load adds its 2 folders; %d modules with their help, %d toolbox functions, version %s\n', ...
       numel(modules), numel(toolbox), version);

check_against_core(referenceFile);
check_newton_solve();

% As root pkg acts on the global list unless told -local.
pkg('uninstall', '-local', 'quenmir');
left = strsplit(path(), pathsep);
quenmir_check(~any(ismember({packageDir, archDir}, left)) && exist('quenmir') == 0, ... %#ok<EXIST>
              'the package is still on the path after pkg uninstall');
quenmir_check(isempty(pkg('list')), 'pkg list is not empty after pkg uninstall');
quenmir_check(~exist(packageDir, 'dir') && ~exist(archDir, 'dir'), 'pkg uninstall left its folders');
disp('PASS check_installed_package');
end

% `help name` prints the help text of the source file, first line included.
function check_help(name, source)
expected = get_help_text(source);
quenmir_check(numel(strtrim(expected)) > 0, '%s has no help text', source);
quenmir_check(strcmp(get_help_text(name), expected), 'the help of the installed %s differs from %s', name, source);
printed = evalc(['help ' name]);
firstLine = strtrim(strtok(expected, char(10)));
quenmir_check(~isempty(strfind(printed, firstLine)) && ~isempty(strfind(firstLine, upper(name))), ...
              'help %s does not print "%s"', name, firstLine);
end

% The three modules against the C++ core, every bit of every output.
function check_against_core(referenceFile)
bitsOf = @(x) typecast(full(x(:)), 'uint64');
cases = quenmir_read_reference(referenceFile);
for c = cases
    N = c.bodies;
    r = c.outputs;
    [values, G, contact] = quenmir(c.inputs{:});
    quenmir_check(isequal(bitsOf(values), bitsOf(r.constraintValues)) && same_sparse(G, r.pr, r.ir, r.jc) ...
                  && isequal(bitsOf(contact), bitsOf(r.contactGradient)), 'N = %d: quenmir differs from the core', N);
    H = quenmir_hessian(c.inputs{:}, r.lambda, r.energyWeight);
    quenmir_check(same_sparse(H, r.hessianPr, r.hessianIr, r.hessianJc), 'N = %d: quenmir_hessian differs from the core', N);
    stepInputs = arrayfun(@(k) r.(sprintf('stepInput%d', k)), 0:9, 'UniformOutput', false);
    moved = cell(1, 8);
    [moved{:}] = quenmir_step(stepInputs{:});
    for k = 1:8
        quenmir_check(isequal(bitsOf(moved{k}), bitsOf(r.(sprintf('stepOutput%d', k)))), ...
                      'N = %d: output %d of quenmir_step differs from the core', N, k);
    end
    fprintf('package: N = %2d: quenmir, quenmir_hessian and quenmir_step agree with the core bit for bit\n', N);
end
end

% A module's sparse output against the core's compressed columns, stored
% zeros included.
function same = same_sparse(S, pr, ir, jc)
[i, j, v] = find(S);
columns = [0; cumsum(accumarray(j(:), 1, [size(S, 2) 1]))];
same = issparse(S) && nzmax(S) == numel(pr) && numel(v) == numel(pr) && isequal(i(:) - 1, ir) ...
       && isequal(columns, jc) && isequal(typecast(v(:), 'uint64'), typecast(pr(:), 'uint64'));
end

% The toolbox's Newton solver, on the installed modules, reaches a KKT point.
function check_newton_solve()
chain = chain_build(8);
target = chain.anchorTarget + [0.6; 0.4; 0.5];
[solved, info] = solve_elastic_newton(chain, target, struct('stages', 2, 'verbose', false));
hard = chain_columns(8).hard;
residuals = chain_constraints(solved);
quenmir_check(info.converged && all(strcmp(info.reasons, 'converged')) && norm(residuals(hard), inf) < 1e-10 ...
              && norm(solved.anchorTarget - target) < 1e-12, 'solve_elastic_newton did not converge: %s, |c_hard| %.3g', ...
              strjoin(info.reasons, ', '), norm(residuals(hard), inf));
fprintf('package: solve_elastic_newton converged in %s Newton steps, KKT residual %.2g\n', ...
       mat2str(info.steps), info.kkt(end));
end

function names = names_of(listing)
names = sort(setdiff({listing.name}, {'.', '..'}));
end
