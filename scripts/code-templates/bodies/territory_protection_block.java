package {{PACKAGE}};

import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.level.Level;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.AttackEntityEvent;
import net.neoforged.neoforge.event.level.BlockEvent;
«¦import @BreakEventImport;»
import net.neoforged.neoforge.event.level.ExplosionEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private record Claim(ResourceKey<Level> dimension, UUID owner) {
    }

    // Placed protection blocks and who placed them.
    private static final Map<BlockPos, Claim> CLAIMS = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static Claim claimAt(Level level, BlockPos pos) {
        int size = {{AREASIZE}};
        for (Map.Entry<BlockPos, Claim> entry : CLAIMS.entrySet()) {
            BlockPos center = entry.getKey();
            if (entry.getValue().dimension() == level.dimension()
                    && Math.abs(pos.getX() - center.getX()) <= size
                    && Math.abs(pos.getY() - center.getY()) <= size
                    && Math.abs(pos.getZ() - center.getZ()) <= size) {
                return entry.getValue();
            }
        }
        return null;
    }

    @SubscribeEvent
    public static void onBlockPlaced(BlockEvent.EntityPlaceEvent event) {
        if (!(event.getLevel() instanceof ServerLevel serverLevel) || !(event.getEntity() instanceof Player player)) {
            return;
        }
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(event.getPlacedBlock().getBlock());
        if (blockKey.toString().equals({{BLOCK}})) {
            CLAIMS.put(event.getPos().immutable(), new Claim(serverLevel.dimension(), player.getUUID()));
        }
    }

    @SubscribeEvent
    public static void onBlockBreak(@BreakEvent event) {
        if (!(event.getLevel() instanceof Level level)) {
            return;
        }
        Player player = event.getPlayer();
        Claim claim = claimAt(level, event.getPos());
        if (claim == null) {
            return;
        }
        if (!claim.owner().equals(player.getUUID())) {
            event.setCanceled(true);
            return;
        }
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(event.getState().getBlock());
        if (blockKey.toString().equals({{BLOCK}})) {
            CLAIMS.remove(event.getPos());
        }
    }

    @SubscribeEvent
    public static void onExplosion(ExplosionEvent.Detonate event) {
        if ({{PROTECTEXPLOSIONS}}) {
            Level level = event.getLevel();
            event.getAffectedBlocks().removeIf(pos -> claimAt(level, pos) != null);
        }
    }

    @SubscribeEvent
    public static void onAttack(AttackEntityEvent event) {
        if ({{PROTECTPVP}} && event.getTarget() instanceof Player target && claimAt(target.level(), target.blockPosition()) != null) {
            event.setCanceled(true);
        }
    }
}
