package {{PACKAGE}};

import java.util.Iterator;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import @SnowballImport;
«¦import net.minecraft.world.item.Items;»
import net.minecraft.world.entity.projectile.Projectile;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.Level;
import net.minecraft.world.level.block.Blocks;
import net.minecraft.world.phys.BlockHitResult;
import net.minecraft.world.phys.EntityHitResult;
import net.minecraft.world.phys.HitResult;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.ProjectileImpactEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.LevelTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MARK = "{{MODID}}_{{NAME}}";

    private record Web(ResourceKey<Level> dimension, long until) {
    }

    // Webs this item made, so that only those decay and never a web the player placed.
    private static final Map<BlockPos, Web> WEBS = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            Snowball projectile = @snowball(serverLevel, player);
            projectile.shootFromRotation(player, player.getXRot(), player.getYRot(), 0.0F, (float) {{VELOCITY}}, 1.0F);
            projectile.getPersistentData().putBoolean(MARK, true);
            serverLevel.addFreshEntity(projectile);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onImpact(ProjectileImpactEvent event) {
        Projectile projectile = event.getProjectile();
        if (!@getBoolean(projectile.getPersistentData(), MARK)) {
            return;
        }
        if (!(projectile.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        HitResult hit = event.getRayTraceResult();
        BlockPos pos = null;
        if (hit instanceof BlockHitResult blockHit) {
            pos = blockHit.getBlockPos().relative(blockHit.getDirection());
        } else if (hit instanceof EntityHitResult entityHit) {
            pos = entityHit.getEntity().blockPosition();
        }
        if (pos != null && serverLevel.getBlockState(pos).isAir()) {
            serverLevel.setBlock(pos, Blocks.COBWEB.defaultBlockState(), 3);
            WEBS.put(pos.immutable(), new Web(serverLevel.dimension(), serverLevel.getGameTime() + {{DECAYTIME}}));
        }
        projectile.discard();
    }

    @SubscribeEvent
    public static void onLevelTick(LevelTickEvent.Post event) {
        if (!(event.getLevel() instanceof ServerLevel serverLevel) || WEBS.isEmpty()) {
            return;
        }
        long now = serverLevel.getGameTime();
        Iterator<Map.Entry<BlockPos, Web>> webs = WEBS.entrySet().iterator();
        while (webs.hasNext()) {
            Map.Entry<BlockPos, Web> entry = webs.next();
            if (entry.getValue().dimension() != serverLevel.dimension() || now < entry.getValue().until()) {
                continue;
            }
            if (serverLevel.getBlockState(entry.getKey()).is(Blocks.COBWEB)) {
                serverLevel.removeBlock(entry.getKey(), false);
            }
            webs.remove();
        }
    }
}
